#pragma once

namespace norvu {

class CommandTable;

// update_tray.
void register_tray_commands(CommandTable& table);

}  // namespace norvu
