/*
 * Computes where the side panel and its pill go on a given monitor, without touching a window. The
 * panel is worked out in physical pixels using 64-bit sums that are clamped at the end, the pill
 * in logical pixels as doubles.
 */
#include "desktop/panel_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace norvu {

namespace {

// Truncates toward zero into 32 bits, saturating at the limits; not-a-number gives 0.
std::int32_t to_i32(double value) {
  if (std::isnan(value)) return 0;
  // Converting a double outside the 32-bit range is undefined, so the limits are handled before
  // the cast.
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int32_t clamp_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

PanelPlacement place_panel(const MonitorInfo& monitor, PhysicalSize outer) {
  // On a 1920x1080 monitor at 0,0 with scale 1.25 the margin is 20, so a 400x1200 panel becomes
  // 400x1040 at 1500,20.
  const std::int64_t margin = to_i32(16.0 * monitor.scale);
  const std::int64_t room = std::max<std::int64_t>(0, static_cast<std::int64_t>(monitor.height) - 2 * margin);
  const auto height = static_cast<std::uint32_t>(std::min<std::int64_t>(outer.height, room));
  PanelPlacement placed;
  placed.size = {outer.width, height};
  placed.position.x = clamp_i32(static_cast<std::int64_t>(monitor.x) + monitor.width - outer.width - margin);
  placed.position.y = clamp_i32(static_cast<std::int64_t>(monitor.y) + (static_cast<std::int64_t>(monitor.height) - height) / 2);
  return placed;
}

LogicalPoint pill_position(const MonitorInfo& monitor) {
  const double s = monitor.scale;
  return {monitor.x / s + monitor.width / s - (kPillWidth + 8), monitor.height / s * 0.5 + monitor.y / s - kPillHeight / 2};
}

}  // namespace norvu
