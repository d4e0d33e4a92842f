#include "shell/token_commands.h"

#include "bridge/dispatcher.h"

namespace norvu {

void register_token_commands(CommandTable&) {}

}  // namespace norvu
