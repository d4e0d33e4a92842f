#include "interview_shortcuts/interview_shortcut_commands.h"

#include "bridge/dispatcher.h"

namespace norvu {

void register_interview_shortcut_commands(CommandTable&) {}

}  // namespace norvu
