#pragma once

namespace norvu {

class CommandTable;

// "plugin:event|listen" and "plugin:event|unlisten" {event}: the page bridge reports the first listener
// of an event and the last one going away, so that native code knows who hears what.
void register_listen_facility(CommandTable& facilities);

}  // namespace norvu
