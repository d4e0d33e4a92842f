/*
 * Adds no commands; the table stays as it was.
 */
#include "shell/file_commands.h"

#include "bridge/dispatcher.h"

namespace norvu {

void register_file_commands(CommandTable&) {}

}  // namespace norvu
