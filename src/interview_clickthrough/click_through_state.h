#pragma once

namespace norvu {

// Each window's click-through regions.
struct ClickThroughState {};

}  // namespace norvu
