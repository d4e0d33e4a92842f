#include "files/token_commands.h"

#include "bridge/dispatcher.h"
#include "files/token_store.h"

namespace norvu {

// The Secret Service may show a prompt (a locked keyring, a first keyring) and wait for the user as long as
// it stays open: the calls run off the main thread, so that windows, tray and every other command go on
// answering, one at a time and in the order the page made them.
void register_token_commands(CommandTable& table) {
  table.add_serial("get_token", [](const Args&, CallContext&) -> CommandResult {
    auto token = read_saved_token();
    if (!token) return std::unexpected(token.error());
    return *token ? Json(**token) : Json(nullptr);
  });

  table.add_serial("set_token", [](const Args& args, CallContext&) -> CommandResult {
    auto token = args.get<std::string>("token");
    if (!token) return std::unexpected(token.error());
    if (auto saved = save_token(*token); !saved) return std::unexpected(saved.error());
    return nullptr;
  });

  table.add_serial("clear_token", [](const Args&, CallContext&) -> CommandResult {
    if (auto cleared = clear_saved_token(); !cleared) return std::unexpected(cleared.error());
    return nullptr;
  });
}

}  // namespace norvu
