#pragma once
#include "desktop/window_host.h"

namespace norvu {

// Where the first show_panel puts the panel: flush with the monitor's right edge less a margin of
// 16 logical pixels, as tall as the monitor less that margin above and below (unless it is shorter),
// centred vertically. Physical pixels in and out.
struct PanelPlacement {
  PhysicalSize size;
  PhysicalPoint position;
};
PanelPlacement place_panel(const MonitorInfo& monitor, PhysicalSize outer);

// The pill's top-left corner in logical pixels: 8 from the monitor's right edge, centred vertically.
struct LogicalPoint {
  double x = 0, y = 0;
};
LogicalPoint pill_position(const MonitorInfo& monitor);

inline constexpr double kPillWidth = 64, kPillHeight = 150;
inline constexpr double kPanelMinWidth = 320, kPanelMinHeight = 420;

}  // namespace norvu
