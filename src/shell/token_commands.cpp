/*
 * Registers the commands that read, save and clear the saved token. Each one calls the token store
 * and passes its error text on unchanged.
 */
#include "shell/token_commands.h"

#include "bridge/dispatcher.h"
#include "shell/token_store.h"

namespace norvu {

void register_token_commands(CommandTable& table) {
  table.add_main("get_token", [](const Args&, CallContext&) -> CommandResult {
    auto token = read_saved_token();
    if (!token) return std::unexpected(token.error());
    // The outer layer is known to hold no error here; an empty inner optional means no token is
    // saved and becomes JSON null.
    return *token ? nlohmann::json(**token) : nlohmann::json(nullptr);
  });

  table.add_main("set_token", [](const Args& args, CallContext&) -> CommandResult {
    auto token = args.get<std::string>("token");
    if (!token) return std::unexpected(token.error());
    if (auto saved = save_token(*token); !saved) return std::unexpected(saved.error());
    return nullptr;
  });

  table.add_main("clear_token", [](const Args&, CallContext&) -> CommandResult {
    if (auto cleared = clear_saved_token(); !cleared) return std::unexpected(cleared.error());
    return nullptr;
  });
}

}  // namespace norvu
