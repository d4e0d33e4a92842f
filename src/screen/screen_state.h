#pragma once
#include "runtime/guarded.h"

namespace norvu {

// The user's last choice of hiding the side windows from screen capture. The display capture holds the
// same lock while it keeps the program's windows out of its picture.
struct ScreenState {
  Guarded<bool> hidden;
};

}  // namespace norvu
