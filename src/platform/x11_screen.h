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

// A rectangle of pixels inside a window or pixmap.
struct PixelArea {
  int x = 0;
  int y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelArea&) const = default;
};

// Where a client window lies in its frame's composited picture (frame_width x frame_height, the frame's
// border included), given the client's inside origin in that picture; clipped to the picture, since the
// server refuses to read outside it. `nullopt` when nothing of the client is in the picture.
std::optional<PixelArea> client_area_in_frame(std::uint32_t frame_width, std::uint32_t frame_height, int client_x,
                                              int client_y, std::uint32_t client_width, std::uint32_t client_height);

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
