/*
 * Registers no commands: the table passed in stays untouched.
 */
#include "shell/window_commands.h"

#include "bridge/dispatcher.h"

namespace norvu {

void register_window_commands(CommandTable&) {}

}  // namespace norvu
