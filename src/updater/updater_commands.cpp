#include "updater/updater_commands.h"

#include "bridge/dispatcher.h"

namespace norvu {

void register_updater_commands(CommandTable&) {}

}  // namespace norvu
