#pragma once
// Plain X windows for tests: solid colours painted by the server itself (a background pixel), so that a
// capture sees them at once, with a chosen _NET_WM_PID.
#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace norvu::testing {

class XWindows {
 public:
  XWindows() {
    connection_ = xcb_connect(nullptr, nullptr);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    pid_atom_ = atom("_NET_WM_PID");
    wm_state_ = atom("WM_STATE");
  }
  ~XWindows() {
    for (xcb_window_t w : windows_) xcb_destroy_window(connection_, w);
    xcb_flush(connection_);
    xcb_disconnect(connection_);
  }
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  bool ok() const { return connection_ != nullptr && !xcb_connection_has_error(connection_); }
  xcb_connection_t* connection() const { return connection_; }
  xcb_window_t root() const { return screen_->root; }

  // A mapped window at (x, y) of the colour 0xRRGGBB, on top of the ones made before.
  xcb_window_t open(int x, int y, int w, int h, std::uint32_t rgb, std::uint32_t pid, bool mapped = true,
                    std::uint16_t border = 0) {
    const xcb_window_t id = xcb_generate_id(connection_);
    const std::uint32_t values[] = {rgb, 0x0000ff};  // background pixel, border pixel
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, screen_->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                      border, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL, values);
    if (pid != 0)
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, pid_atom_, XCB_ATOM_CARDINAL, 32, 1, &pid);
    if (mapped) xcb_map_window(connection_, id);
    windows_.push_back(id);
    sync();
    return id;
  }

  // Makes this connection the display's compositor, as far as programs can tell (it owns _NET_WM_CM_S0),
  // until the helper goes. Windows still have to be redirected one by one with redirect().
  void claim_compositor() {
    const xcb_window_t owner = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, owner, screen_->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen_->root_visual, 0, nullptr);
    xcb_set_selection_owner(connection_, owner, atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    windows_.push_back(owner);
    sync();
  }
  // Keeps the window's picture off-screen, which the server itself puts on the screen.
  void redirect(xcb_window_t id) {
    xcb_composite_redirect_window(connection_, id, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    sync();
  }

  // What a reparenting window manager makes of a client window: a frame of the colour frame_rgb, child of the
  // root at (x, y), with a border, holding the client at (left, top) inside it; the frame is redirected as a
  // compositor would (claim_compositor). Returns {frame, client}.
  std::pair<xcb_window_t, xcb_window_t> open_framed(int x, int y, int w, int h, std::uint32_t rgb, int left, int top,
                                                    std::uint16_t border, std::uint32_t frame_rgb) {
    const xcb_window_t frame = xcb_generate_id(connection_);
    const std::uint32_t frame_values[] = {frame_rgb, 0x0000ff};  // background, border pixel
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, frame, screen_->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w + 2 * left),
                      static_cast<std::uint16_t>(h + top + left), border, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL, frame_values);
    const xcb_window_t client = xcb_generate_id(connection_);
    const std::uint32_t client_values[] = {rgb};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, client, frame, static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(top), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL, client_values);
    xcb_composite_redirect_window(connection_, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_map_window(connection_, client);
    xcb_map_window(connection_, frame);
    windows_.push_back(frame);  // takes the client with it
    sync();
    return {frame, client};
  }

  // What a window manager does to a minimised window: unmapped, with WM_STATE Iconic.
  void minimise(xcb_window_t id) {
    const std::uint32_t state[] = {3, 0};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, wm_state_, wm_state_, 32, 2, state);
    xcb_unmap_window(connection_, id);
    sync();
  }
  void restore(xcb_window_t id) {
    const std::uint32_t state[] = {1, 0};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, wm_state_, wm_state_, 32, 2, state);
    xcb_map_window(connection_, id);
    sync();
  }
  void map(xcb_window_t id) {
    xcb_map_window(connection_, id);
    sync();
  }
  void raise(xcb_window_t id) {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
  }
  void warp_pointer(int x, int y) {
    xcb_warp_pointer(connection_, XCB_WINDOW_NONE, screen_->root, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                     static_cast<std::int16_t>(y));
    sync();
  }
  void sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

 private:
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::string(name).size()), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : 0;
    free(reply);
    return a;
  }
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_atom_t pid_atom_ = 0, wm_state_ = 0;
  std::vector<xcb_window_t> windows_;
};

}  // namespace norvu::testing
