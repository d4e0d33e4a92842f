/*
 * Opens an X connection and wraps the raw XCB calls that need a reply or an error freed. A failed
 * connection comes back as a message, a failed request as an error code or as the none atom.
 */
#include "platform/x11_connection.h"

namespace norvu {

std::expected<XcbDisplay, std::string> connect_display() {
  int screen_number = 0;
  XcbConnectionPtr connection(xcb_connect(nullptr, &screen_number));
  // xcb_connect hands back an object even when it fails, so the error state is asked as well as
  // the pointer.
  if (!connection || xcb_connection_has_error(connection.get())) return std::unexpected("cannot open the X display");
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) return std::unexpected("the X display has no screen");
  XcbDisplay display;
  display.screen = it.data;
  display.connection = std::move(connection);
  return display;
}

xcb_atom_t intern_atom(xcb_connection_t* c, std::string_view name, bool only_if_exists) {
  XcbOwned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, static_cast<std::uint8_t>(only_if_exists), static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

int request_error(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  XcbOwned<xcb_generic_error_t> error(xcb_request_check(c, cookie));
  return error ? error->error_code : 0;
}

void round_trip(xcb_connection_t* c) {
  // X handles the requests of a connection in order, so the answer to this one proves the earlier
  // ones done; its content is dropped.
  XcbOwned<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace norvu
