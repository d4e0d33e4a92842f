#pragma once

namespace norvu {

class CommandTable;

// start_capture, stop_capture.
void register_capture_commands(CommandTable& table);

}  // namespace norvu
