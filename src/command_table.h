#pragma once
#include "bridge/dispatcher.h"

namespace norvu {

// Every command of the program, by module.
CommandTable make_command_table();
// The desktop's facility commands, open only to the windows the permission tables name.
CommandTable make_facility_table();

}  // namespace norvu
