#pragma once
// Plain X windows for tests: solid colours painted by the server itself (a background pixel), so that a
// capture sees them at once, with a chosen _NET_WM_PID.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>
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
  xcb_window_t open(int x, int y, int w, int h, std::uint32_t rgb, std::uint32_t pid, bool mapped = true) {
    const xcb_window_t id = xcb_generate_id(connection_);
    const std::uint32_t values[] = {rgb, 1};  // background pixel, override-redirect off below
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, screen_->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL, values);
    if (pid != 0)
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, pid_atom_, XCB_ATOM_CARDINAL, 32, 1, &pid);
    if (mapped) xcb_map_window(connection_, id);
    windows_.push_back(id);
    sync();
    return id;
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
