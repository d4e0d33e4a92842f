#pragma once

namespace norvu {

class CommandTable;

// soundcheck_audio.
void register_audio_commands(CommandTable& table);

}  // namespace norvu
