#pragma once
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/x11_connection.h"

namespace norvu {

// Feeds the events of one XCB connection to the GLib main loop of the main thread. The handler gets every
// event read in one turn at once, in order, so that it can look ahead (an auto-repeat release is followed
// by a press with the same time stamp).
class XcbEventSource {
 public:
  using Handler = std::function<void(std::vector<XcbOwned<xcb_generic_event_t>>& batch)>;

  // The connection must outlive the source.
  XcbEventSource(xcb_connection_t* connection, Handler handler);
  ~XcbEventSource();
  XcbEventSource(const XcbEventSource&) = delete;
  XcbEventSource& operator=(const XcbEventSource&) = delete;

  // Another thread that talked to the server may have queued events without the socket becoming readable.
  void wake() const;

  struct Source;

 private:
  Source* source_ = nullptr;
};

}  // namespace norvu
