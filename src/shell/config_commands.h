#pragma once

namespace norvu {

class CommandTable;

// app_config, quit_app, microphone_permission, set_ignored_call_apps.
void register_config_commands(CommandTable& table);

}  // namespace norvu
