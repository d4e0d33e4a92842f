/*
 * Registers the command that passes the page's "wanted" flag to the shared large-pages state; an
 * unreadable flag returns its error and asks for nothing.
 */
#include "desktop/web_memory_commands.h"

#include "app_services.h"
#include "bridge/dispatcher.h"

namespace norvu {

void register_web_memory_commands(CommandTable& table) {
  table.add_main("web_large_pages", [](const Args& args, CallContext& call) -> CommandResult {
    auto wanted = args.get<bool>("wanted");
    if (!wanted) return std::unexpected(wanted.error());
    if (call.app) call.app->state.web_large_pages->ask(*wanted);
    return nullptr;
  });
}

}  // namespace norvu
