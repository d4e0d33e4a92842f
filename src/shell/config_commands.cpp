/*
 * Registers quit_app, which asks the window host to exit with code 0 and answers null.
 */
#include "shell/config_commands.h"

#include "app_services.h"
#include "bridge/dispatcher.h"

namespace norvu {

void register_config_commands(CommandTable& table) {
  table.add_main("quit_app", [](const Args&, CallContext& call) -> CommandResult {
    call.app->windows.request_exit(0);
    return nullptr;
  });
}

}  // namespace norvu
