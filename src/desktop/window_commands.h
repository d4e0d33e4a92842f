#pragma once

namespace norvu {

class CommandTable;

// show_main, show/hide/visible for panel, interview and repo, and the panel's pin, pill and background.
void register_window_commands(CommandTable& table);

}  // namespace norvu
