#pragma once
#include <mutex>
#include <optional>

#include "desktop/window_host.h"

namespace norvu {

// The panel's outer bounds before it became the pill.
struct PanelBounds {
  PhysicalSize size;
  PhysicalPoint position;
};

// The side panel's saved bounds and whether it has been placed. The two locks are never held together.
struct PanelState {
  std::mutex bounds_mutex;
  std::optional<PanelBounds> saved_bounds;  // guarded by bounds_mutex
  std::mutex placed_mutex;
  bool placed = false;  // guarded by placed_mutex; true once show_panel tried to place the panel
};

}  // namespace norvu
