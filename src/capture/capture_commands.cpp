#include "capture/capture_commands.h"

#include "bridge/dispatcher.h"

namespace norvu {

void register_capture_commands(CommandTable&) {}

}  // namespace norvu
