#pragma once

namespace norvu {

class CommandTable;

// run_interview_tests.
void register_interview_runner_commands(CommandTable& table);

}  // namespace norvu
