#pragma once
#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "audio/audio_backend.h"

namespace norvu {

// Opens the source for `measure`, then answers the largest absolute channel average of any frame that arrived.
// A sound server may hand a new stream its first audio only after a while (an output that plays with a long
// buffer is rendered, and so reaches its monitor, in pieces of up to 2 s), so when nothing has arrived by the
// end of `measure` the check waits for the first delivery up to `first_data_limit` from the open.
// Blocking. A device that is lost meanwhile, or a microphone that delivers nothing, is an error, never a
// silent answer.
// `executor` only hosts the sound check's own audio queue, which nobody reads.
std::expected<float, std::string> soundcheck_task(
    AudioBackend& backend, AudioSource source, boost::asio::any_io_executor executor,
    std::chrono::milliseconds measure = std::chrono::milliseconds(400),
    std::chrono::milliseconds first_data_limit = std::chrono::milliseconds(2500));

}  // namespace norvu
