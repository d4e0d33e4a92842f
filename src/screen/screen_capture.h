#pragma once
#include "text/json.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "screen/screenshot_encoding.h"

#include "screen/app_windows.h"

namespace norvu {

struct ScreenState;

// capture_screen's blocking job: one picture, encoded for the page.
std::expected<Json, std::string> capture_screen_job(const WindowLookup& windows, ScreenState& state, CaptureKind kind,
                                                    std::optional<std::uint32_t> pid);

}  // namespace norvu
