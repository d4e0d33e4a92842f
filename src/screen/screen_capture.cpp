/*
 * Takes one picture and encodes it for the page. A window request tries capture_app_window first;
 * an error string from it ends the job, and only NoWindow falls through to the display.
 */
#include "screen/screen_capture.h"

#include <unistd.h>

#include "platform/x11_screen.h"
#include "screen/display_capture.h"
#include "screen/window_capture.h"

namespace norvu {

std::expected<Json, std::string> capture_screen_job(const WindowLookup& windows, ScreenState& state, CaptureKind kind,
                                                    std::optional<std::uint32_t> pid) {
  auto screen = X11Screen::open();
  if (!screen)
    return std::unexpected(kind == CaptureKind::Window ? "Couldn't find an open window" : "No display to capture");
  if (kind == CaptureKind::Window) {
    // The variant has three outcomes: the two checks below return for an error and a picture, so
    // passing both means NoWindow.
    auto window = capture_app_window(**screen, pid, static_cast<std::uint32_t>(getpid()));
    if (auto* error = std::get_if<std::string>(&window)) return std::unexpected(*error);
    if (auto* picture = std::get_if<WindowPicture>(&window))
      return encode_screenshot(picture->image, kind, picture->pid);
  }
  // A display, or a window call that found no window: the settings stay those of the kind asked for.
  auto image = capture_display_under_cursor(**screen, windows, state);
  if (!image) return std::unexpected(image.error());
  // A display belongs to no single program, so the answer's pid is null.
  return encode_screenshot(*image, kind, std::nullopt);
}

}  // namespace norvu
