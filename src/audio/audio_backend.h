#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "audio/audio_source.h"

namespace norvu {

// Device sample formats the pipeline reads; anything else is named in an error and refused.
enum class SampleFormat { I16, I32, U16, F32, Unsupported };

// A device's own stream configuration: the stream runs in it unchanged.
struct StreamConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::Unsupported;
  std::string format_name;  // how the error names a refused format
};

// A device found for a source at one moment. Holding it keeps nothing open.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // The friendly name; empty when it cannot be read.
  virtual std::string name() const = 0;
  virtual std::expected<StreamConfig, std::string> default_config() const = 0;
};

// An input stream built on a device. Destroying it stops the stream and waits until its stream thread has
// ended, so that no callback runs afterwards.
class InputStream {
 public:
  virtual ~InputStream() = default;
  // Asks the stream to start; false when it can no longer be asked.
  virtual bool play() = 0;
};

// Both run on the stream's own thread. The data callback gets interleaved samples in the stream's format.
using StreamDataCallback = std::move_only_function<void(std::span<const std::byte>)>;
using StreamErrorCallback = std::move_only_function<void()>;

// The system's sound server, as the capture code sees it.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // The current default device for the source (never a monitor for the microphone; the default output's
  // monitor for loopback), or null when there is none or the query fails.
  virtual std::unique_ptr<AudioDevice> default_device(AudioSource source) = 0;
  virtual std::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(
      const AudioDevice& device, const StreamConfig& config, StreamDataCallback on_data,
      StreamErrorCallback on_error) = 0;
};

}  // namespace norvu
