#pragma once

namespace norvu {

class CommandTable;

// "plugin:event|emit" and "plugin:event|emit_to": one window's page sending an event to the others.
void register_event_facility(CommandTable& facilities);

}  // namespace norvu
