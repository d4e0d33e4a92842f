#include "screen/capture_protection.h"

#include "screen/app_windows.h"
#include "screen/screen_state.h"

namespace norvu {

std::expected<void, std::string> set_capture_exclusion(const WindowLookup& windows, ScreenState& state, bool hidden) {
  auto collected = collect_app_windows(windows, kProtectedLabels);
  if (!collected) return std::unexpected(kProtectFailed);
  auto stored = state.hidden.lock();
  if (!stored) return std::unexpected(kProtectionUnavailable);
  **stored = hidden;
  // Showing the windows to captures is what X11 always does; hiding them is never possible.
  if (hidden) return std::unexpected(kProtectionUnavailable);
  return {};
}

}  // namespace norvu
