#pragma once

namespace norvu {

class CommandTable;

// capture_screen, set_hidden_from_capture.
void register_screen_commands(CommandTable& table);

}  // namespace norvu
