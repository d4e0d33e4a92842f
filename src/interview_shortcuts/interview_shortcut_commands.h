/*
 * Declares how the interview shortcut command gets into a command table.
 */
#pragma once

namespace norvu {

class CommandTable;

// configure_interview_shortcuts.
void register_interview_shortcut_commands(CommandTable& table);

}  // namespace norvu
