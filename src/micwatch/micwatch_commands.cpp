/*
 * Registers the command that hands the page's list of names to RuleState; when the list cannot be
 * read, the error is returned and the current set stays.
 */
#include "micwatch/micwatch_commands.h"

#include <string>
#include <vector>

#include "app_services.h"
#include "bridge/dispatcher.h"

namespace norvu {

void register_micwatch_commands(CommandTable& table) {
  table.add_main("set_ignored_call_apps", [](const Args& args, CallContext& call) -> CommandResult {
    auto names = args.get<std::vector<std::string>>("names");
    if (!names) return std::unexpected(names.error());
    // The list replaces the whole set, so an empty one clears it.
    call.app->state.rules->replace(*names);
    return nullptr;
  });
}

}  // namespace norvu
