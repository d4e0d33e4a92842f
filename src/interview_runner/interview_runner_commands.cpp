#include "interview_runner/interview_runner_commands.h"

#include "bridge/dispatcher.h"

namespace norvu {

void register_interview_runner_commands(CommandTable&) {}

}  // namespace norvu
