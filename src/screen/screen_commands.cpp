#include "screen/screen_commands.h"

#include "bridge/dispatcher.h"

namespace norvu {

void register_screen_commands(CommandTable&) {}

}  // namespace norvu
