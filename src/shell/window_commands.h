#pragma once

namespace norvu {

class CommandTable;

// The window and panel commands.
void register_window_commands(CommandTable& table);

}  // namespace norvu
