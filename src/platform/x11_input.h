#pragma once
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace norvu {

struct PointerSnapshot {
  bool cursor_known = false;
  int x = 0;  // root-window pixels
  int y = 0;
  bool alt_held = false;
  bool button_held = false;  // left, right or middle
};

// The pointer, the keyboard and the input shape of windows, on a connection of its own so that a thread
// can use it without the main loop.
class X11Input {
 public:
  static std::expected<std::unique_ptr<X11Input>, std::string> open();
  ~X11Input();

  PointerSnapshot pointer();
  // Top-left corner of a window in root-window pixels.
  std::optional<std::pair<int, int>> window_origin(unsigned long window);
  // An empty input region lets every click through to what lies below; false gives the window its
  // ordinary input region back. False when the window is gone.
  bool set_input_passthrough(unsigned long window, bool pass);

  struct Impl;

 private:
  explicit X11Input(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace norvu
