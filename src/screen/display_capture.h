#pragma once
#include <chrono>
#include <expected>
#include <string>

#include "platform/rgba_image.h"

#include "screen/app_windows.h"

namespace norvu {

class X11Screen;
struct ScreenState;

// How long the other windows get to repaint the places our windows left, before the grab.
inline constexpr auto kRepaintWait = std::chrono::milliseconds(50);

// The whole monitor under the pointer (else the first one), with every window of the program taken off the
// screen for the grab alone and put back on every way out.
std::expected<RgbaImage, std::string> capture_display_under_cursor(X11Screen& screen, const WindowLookup& windows,
                                                                   ScreenState& state,
                                                                   std::chrono::milliseconds repaint_wait = kRepaintWait);

}  // namespace norvu
