#include "audio/audio_commands.h"

#include "bridge/dispatcher.h"

namespace norvu {

void register_audio_commands(CommandTable&) {}

}  // namespace norvu
