#pragma once

namespace norvu {

// The side panel's saved bounds and whether it has been placed.
struct PanelState {};

}  // namespace norvu
