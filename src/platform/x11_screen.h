#pragma once
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rgba_image.h"

namespace norvu {

// A top-level window of another program, as the window list gives it.
struct TopLevelWindow {
  unsigned long id = 0;
  std::uint32_t pid = 0;
  bool minimised = false;
};

struct MonitorArea {
  int x = 0;
  int y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A window's bounding shape as it was before it was taken off the screen.
struct HiddenWindow {
  unsigned long id = 0;  // the window, or the window manager's frame around it
  bool shaped = false;
  std::vector<std::int16_t> rectangles;  // x, y, width, height, ... when shaped
};

// Window list, pixels and monitors of the X display, on a connection of its own (one per capture).
class X11Screen {
 public:
  static std::expected<std::unique_ptr<X11Screen>, std::string> open();
  ~X11Screen();

  // Top of the stacking order first; windows of `own_pid`, without a pid, unmapped (unless minimised),
  // override-redirect or of the desktop type are left out.
  std::expected<std::vector<TopLevelWindow>, std::string> windows(std::uint32_t own_pid);
  std::optional<std::pair<std::uint32_t, std::uint32_t>> window_size(unsigned long id);
  std::expected<RgbaImage, std::string> grab_window(unsigned long id);

  std::optional<std::pair<int, int>> cursor();
  // In the server's order; the whole screen when it defines no monitor.
  std::expected<std::vector<MonitorArea>, std::string> monitors();
  std::expected<RgbaImage, std::string> grab_area(const MonitorArea& area);

  // Takes a window off the screen by emptying its bounding shape (no unmap, so neither the window
  // manager nor the toolkit sees it hidden); `nullopt` when it cannot be changed.
  std::optional<HiddenWindow> hide(unsigned long id, bool& was_viewable);
  void unhide(const HiddenWindow& hidden);
  // Waits until the server has applied every change sent so far.
  void sync();

  struct Impl;

 private:
  explicit X11Screen(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace norvu
