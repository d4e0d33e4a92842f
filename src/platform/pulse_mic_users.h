#pragma once
#include <vector>

#include "micwatch/call_apps.h"

namespace norvu {

// Every recording stream of a source that is not a monitor, named by its application's binary; a corked
// stream is not in use. Empty when the sound server cannot be reached.
std::vector<ConsentEntry> scan_microphone_users();

}  // namespace norvu
