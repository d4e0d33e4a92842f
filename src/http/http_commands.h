#pragma once

namespace norvu {

class CommandTable;

// http_request, http_cancel.
void register_http_commands(CommandTable& table);

}  // namespace norvu
