#pragma once

namespace norvu {

class CommandTable;

// set_ignored_call_apps: the applications whose calls are not announced.
void register_micwatch_commands(CommandTable& table);

}  // namespace norvu
