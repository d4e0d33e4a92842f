#pragma once
#include <expected>
#include <string>

#include "screen/app_windows.h"

namespace norvu {

struct ScreenState;

inline constexpr const char* kProtectFailed = "Couldn't protect a norvu window";
inline constexpr const char* kProtectionUnavailable = "Screen protection is unavailable";

// Stores the choice and applies it to the side windows. X11 has no way to keep a window out of other
// programs' captures, so asking to hide stores the choice and answers that protection is unavailable.
std::expected<void, std::string> set_capture_exclusion(const WindowLookup& windows, ScreenState& state, bool hidden);

}  // namespace norvu
