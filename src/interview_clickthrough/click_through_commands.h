#pragma once

namespace norvu {

class CommandTable;

// set_click_through_regions.
void register_click_through_commands(CommandTable& table);

}  // namespace norvu
