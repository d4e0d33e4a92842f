#pragma once
#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "audio/audio_backend.h"

namespace norvu {

// Opens the source for `measure`, then answers the largest absolute channel average of any frame that arrived.
// Blocking. A device that is lost meanwhile, or a microphone that delivers nothing, is an error, never a
// silent answer.
// `executor` only hosts the sound check's own audio queue, which nobody reads.
std::expected<float, std::string> soundcheck_task(AudioBackend& backend, AudioSource source,
                                                  boost::asio::any_io_executor executor,
                                                  std::chrono::milliseconds measure = std::chrono::milliseconds(400));

}  // namespace norvu
