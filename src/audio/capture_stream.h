#pragma once
#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include "audio/audio_backend.h"
#include "audio/audio_queue.h"
#include "audio/source_status.h"

namespace norvu {

using LostFlag = std::shared_ptr<std::atomic<bool>>;

struct OpenStream {
  std::unique_ptr<InputStream> stream;
  std::string device_name;
};

// Opens the source's current default device in its own format and starts it: the data callback feeds a new
// SamplePipeline (with `sender` and `status`), the error callback raises `lost`. One attempt; the error is a
// short text for a warning or a sound check's answer.
std::expected<OpenStream, std::string> open_capture_stream(AudioBackend& backend, AudioSource source,
                                                           AudioSender sender, std::shared_ptr<SourceStatus> status,
                                                           LostFlag lost);

// The current default device's friendly name, or nothing when the source has no default device.
std::optional<std::string> default_device_name(AudioBackend& backend, AudioSource source);

}  // namespace norvu
