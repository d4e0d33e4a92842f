/*
 * Picks one window from the screen's list and grabs it. The first match wins, so the choice rests
 * on the order in which screen.windows lists them.
 */
#include "screen/window_capture.h"

#include "platform/x11_screen.h"

namespace norvu {

std::variant<WindowPicture, NoWindow, std::string> capture_app_window(X11Screen& screen, std::optional<std::uint32_t> pid,
                                                                      std::uint32_t own_pid) {
  auto windows = screen.windows(own_pid);
  if (!windows) return std::string("Couldn't find an open window");
  // Points into the list above, which must stay unchanged until the grab.
  const TopLevelWindow* chosen = nullptr;
  for (const TopLevelWindow& window : *windows) {
    if (pid && window.pid != *pid) continue;
    if (window.minimised) continue;
    auto size = screen.window_size(window.id);
    if (!size || size->first < kMinWindowWidth || size->second < kMinWindowHeight) continue;
    chosen = &window;
    break;
  }
  if (chosen == nullptr) {
    // An error rather than NoWindow, so the caller does not send the whole display in place of the
    // chosen app.
    if (pid) return std::string("The chosen app has no window to capture");
    return NoWindow{};
  }
  auto image = screen.grab_window(chosen->id);
  if (!image) return std::string("Couldn't capture the window");
  return WindowPicture{std::move(*image), chosen->pid};
}

}  // namespace norvu
