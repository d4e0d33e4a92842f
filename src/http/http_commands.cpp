#include "http/http_commands.h"

#include "bridge/dispatcher.h"

namespace norvu {

void register_http_commands(CommandTable&) {}

}  // namespace norvu
