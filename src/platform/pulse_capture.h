#pragma once
#include <memory>

#include "audio/audio_backend.h"

namespace norvu {

// The sound server (PulseAudio, or PipeWire's PulseAudio service): the microphone is the default source
// (a monitor does not count), loopback is the default sink's monitor. Each stream runs on its own threaded
// main loop, which is the stream thread.
std::shared_ptr<AudioBackend> make_pulse_audio_backend();

}  // namespace norvu
