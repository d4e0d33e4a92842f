#pragma once

namespace norvu {

class CommandTable;

// get_token, set_token, clear_token.
void register_token_commands(CommandTable& table);

}  // namespace norvu
