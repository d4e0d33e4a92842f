#pragma once

namespace norvu {

// Whether the windows should be hidden from screen capture.
struct ScreenState {};

}  // namespace norvu
