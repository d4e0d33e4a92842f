#include "interview_clickthrough/click_through_commands.h"

#include "bridge/dispatcher.h"

namespace norvu {

void register_click_through_commands(CommandTable&) {}

}  // namespace norvu
