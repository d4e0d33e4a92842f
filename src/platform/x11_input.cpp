/*
 * Reads the pointer, the Alt keys and window positions from the X server, and switches the input
 * region of a window. Each call asks the server afresh over the connection made in open and keeps
 * nothing for the next one. A request that fails shows as default fields, an empty optional or
 * false.
 */
#include "platform/x11_input.h"

#include <xcb/shape.h>

#include "platform/x11_connection.h"

namespace norvu {

struct X11Input::Impl {
  XcbDisplay display;
  std::uint8_t alt_left = 64;  // X key codes of the Alt keys on an evdev keyboard
  std::uint8_t alt_right = 108;
};

std::expected<std::unique_ptr<X11Input>, std::string> X11Input::open() {
  auto display = connect_display();
  if (!display) return std::unexpected(display.error());
  auto impl = std::make_unique<Impl>();
  impl->display = std::move(*display);
  return std::unique_ptr<X11Input>(new X11Input(std::move(impl)));
}

X11Input::X11Input(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Input::~X11Input() = default;

PointerSnapshot X11Input::pointer() {
  xcb_connection_t* c = impl_->display.get();
  // Both requests are sent before either reply is awaited, so the two answers cost one round trip.
  auto pointer_cookie = xcb_query_pointer(c, impl_->display.root());
  auto keymap_cookie = xcb_query_keymap(c);
  PointerSnapshot out;
  XcbOwned<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, pointer_cookie, nullptr));
  // Without a reply the coordinates stay 0, which is also a real position; cursor_known tells the
  // two apart.
  if (pointer) {
    out.cursor_known = true;
    out.x = pointer->root_x;
    out.y = pointer->root_y;
    out.button_held = (pointer->mask & (XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 |
                                        XCB_KEY_BUT_MASK_BUTTON_3)) != 0;
  }
  XcbOwned<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, keymap_cookie, nullptr));
  if (keymap) {
    // The key map holds one bit per key code: 64 is byte 8, bit 0, and 108 is byte 13, bit 4.
    auto down = [&](std::uint8_t code) { return (keymap->keys[code / 8] >> (code % 8)) & 1; };
    out.alt_held = down(impl_->alt_left) || down(impl_->alt_right);
  }
  return out;
}

std::optional<std::pair<int, int>> X11Input::window_origin(unsigned long window) {
  xcb_connection_t* c = impl_->display.get();
  // The point 0, 0 of a window lies inside its border, so this is the inner corner.
  XcbOwned<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, static_cast<xcb_window_t>(window), impl_->display.root(), 0, 0), nullptr));
  if (!reply) return std::nullopt;
  return std::pair<int, int>(reply->dst_x, reply->dst_y);
}

bool X11Input::set_input_passthrough(unsigned long window, bool pass) {
  xcb_connection_t* c = impl_->display.get();
  const auto id = static_cast<xcb_window_t>(window);
  // Zero rectangles set a region that contains nothing, while a mask of None removes the region
  // that was set and so brings back the default one.
  const xcb_void_cookie_t cookie =
      pass ? xcb_shape_rectangles_checked(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                                          0, nullptr)
           : xcb_shape_mask_checked(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_PIXMAP_NONE);
  return request_error(c, cookie) == 0;
}

}  // namespace norvu
