/*
 * Leaves the command table unchanged, so calling it registers nothing.
 */
#include "shell/tray_commands.h"

#include "bridge/dispatcher.h"

namespace norvu {

void register_tray_commands(CommandTable&) {}

}  // namespace norvu
