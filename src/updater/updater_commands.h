#pragma once

namespace norvu {

class CommandTable;

// check_for_update, download_update, install_update.
void register_updater_commands(CommandTable& table);

}  // namespace norvu
