#pragma once

namespace norvu {

class CommandTable;

// show_main, show/hide/visible for panel, interview and repo, the panel's pin, pill and background, and
// start_window_move (a frameless window moved by its header).
void register_window_commands(CommandTable& table);

}  // namespace norvu
