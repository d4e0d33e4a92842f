#pragma once

namespace norvu {

// The registered interview hot-keys and their actions.
struct InterviewShortcuts {};

}  // namespace norvu
