#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/rgba_image.h"

namespace norvu {

class X11Screen;

struct WindowPicture {
  RgbaImage image;
  std::uint32_t pid = 0;
};
struct NoWindow {};

inline constexpr std::uint32_t kMinWindowWidth = 300;
inline constexpr std::uint32_t kMinWindowHeight = 200;

// The top-most qualifying window of another program (of `pid` when given): not minimised, at least
// 300 x 200. Without a pid and without a candidate the answer is NoWindow, and the caller takes the display.
std::variant<WindowPicture, NoWindow, std::string> capture_app_window(X11Screen& screen, std::optional<std::uint32_t> pid,
                                                                      std::uint32_t own_pid);

}  // namespace norvu
