#pragma once
#include <xcb/xcb.h>

#include <cstdlib>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace norvu {

struct XcbDisconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using XcbConnectionPtr = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};
// Replies, errors and events of XCB are malloc'ed and owned by the caller.
template <class T>
using XcbOwned = std::unique_ptr<T, MallocFree>;

// One connection to the X server of $DISPLAY. XCB rather than Xlib: errors come back per request, so a
// window that vanishes mid-capture is an answer, not a process-wide error handler's business.
struct XcbDisplay {
  XcbConnectionPtr connection;
  xcb_screen_t* screen = nullptr;  // the default screen; owned by the connection
  xcb_connection_t* get() const { return connection.get(); }
  xcb_window_t root() const { return screen->root; }
};

std::expected<XcbDisplay, std::string> connect_display();

// 0 when the atom does not exist (only_if_exists) or cannot be had.
xcb_atom_t intern_atom(xcb_connection_t* c, std::string_view name, bool only_if_exists = false);

// Waits for a checked request; the X error code, or 0 on success.
int request_error(xcb_connection_t* c, xcb_void_cookie_t cookie);

// Waits until the server has handled every request sent so far.
void round_trip(xcb_connection_t* c);

}  // namespace norvu
