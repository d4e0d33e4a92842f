/*
 * Grabs the monitor under the pointer while the program's own windows are off the screen. Their
 * ids are collected first, then the state lock is taken, and each window is hidden and handed to a
 * guard object. The grab follows a sync and a short wait. The guard's destructor puts the windows
 * back, and the lock is released only after that.
 */
#include "screen/display_capture.h"

#include <thread>
#include <vector>

#include "platform/x11_screen.h"
#include "screen/app_windows.h"
#include "screen/capture_protection.h"
#include "screen/screen_state.h"

namespace norvu {
namespace {

// Puts every window taken off the screen back, also when the capture ends by an exception.
class PutBack {
 public:
  explicit PutBack(X11Screen& screen) : screen_(screen) {}
  ~PutBack() {
    for (const HiddenWindow& window : hidden_) screen_.unhide(window);
  }
  // A copy would put the same windows back a second time.
  PutBack(const PutBack&) = delete;
  PutBack& operator=(const PutBack&) = delete;
  void add(HiddenWindow window) { hidden_.push_back(std::move(window)); }

 private:
  X11Screen& screen_;
  std::vector<HiddenWindow> hidden_;
};

std::expected<MonitorArea, std::string> choose_monitor(X11Screen& screen) {
  auto monitors = screen.monitors();
  if (!monitors || monitors->empty()) return std::unexpected("No display to capture");
  if (auto cursor = screen.cursor()) {
    // Right and bottom edges are exclusive: with two monitors 1920 wide at x 0 and 1920, a pointer
    // at x 1920 belongs to the second.
    for (const MonitorArea& m : *monitors)
      if (cursor->first >= m.x && cursor->first < m.x + static_cast<int>(m.width) && cursor->second >= m.y &&
          cursor->second < m.y + static_cast<int>(m.height))
        return m;
  }
  return monitors->front();
}

}  // namespace

std::expected<RgbaImage, std::string> capture_display_under_cursor(X11Screen& screen, const WindowLookup& windows,
                                                                   ScreenState& state,
                                                                   std::chrono::milliseconds repaint_wait) {
  auto ours = collect_app_windows(windows, kAllLabels);
  if (!ours) return std::unexpected(kProtectFailed);
  auto lock = state.hidden.lock();
  if (!lock) return std::unexpected(kProtectionUnavailable);

  std::expected<RgbaImage, std::string> result = std::unexpected(std::string("Couldn't capture the display"));
  {
    PutBack put_back(screen);
    bool any_shown = false;
    for (const AppWindow& window : *ours) {
      bool shown = false;
      auto hidden = screen.hide(window.id, shown);
      if (!hidden) return std::unexpected(kProtectFailed);  // put_back restores the ones already taken off
      put_back.add(std::move(*hidden));
      any_shown = any_shown || shown;
    }
    screen.sync();
    // With no window shown before, nothing needs repainting and the wait is skipped.
    if (any_shown) std::this_thread::sleep_for(repaint_wait);
    auto monitor = choose_monitor(screen);
    if (!monitor) return std::unexpected(monitor.error());
    auto image = screen.grab_area(*monitor);
    if (image) result = std::move(*image);
  }
  // Comes after the block, so it also covers the requests made by put_back's destructor.
  screen.sync();
  return result;
}

}  // namespace norvu
