/*
 * Connects a source's default device to a new SamplePipeline and starts the stream. The device's
 * sample format picks at run time which typed callback is built, and that callback owns the
 * pipeline and its scratch buffer. When a step fails, the error text is returned and whatever was
 * built so far is destroyed.
 */
#include "audio/capture_stream.h"

#include <cstring>
#include <vector>

#include "audio/sample_pipeline.h"

namespace norvu {

namespace {

// Sound servers hand out sample-aligned buffers; the copy only guards against one that is not.
template <class T, class Callback>
void deliver(SamplePipeline& pipeline, std::span<const std::byte> bytes, std::vector<T>& unaligned, Callback callback) {
  // A partial sample at the end is dropped: 10 bytes of 32-bit samples count as 2.
  const std::size_t count = bytes.size() / sizeof(T);
  if (reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(T) == 0) {
    callback(pipeline, std::span<const T>(reinterpret_cast<const T*>(bytes.data()), count));
    return;
  }
  // The vector is kept between calls, so it allocates only when a buffer is larger than those
  // before.
  unaligned.resize(count);
  std::memcpy(unaligned.data(), bytes.data(), count * sizeof(T));
  callback(pipeline, std::span<const T>(unaligned));
}

template <class T, void (*Callback)(SamplePipeline&, std::span<const T>)>
StreamDataCallback data_callback(std::unique_ptr<SamplePipeline> pipeline) {
  // The pipeline is held by unique_ptr, so this lambda can be moved but not copied, which
  // StreamDataCallback allows.
  return [pipeline = std::move(pipeline), unaligned = std::vector<T>()](std::span<const std::byte> bytes) mutable {
    deliver<T>(*pipeline, bytes, unaligned, Callback);
  };
}

}  // namespace

std::expected<OpenStream, std::string> open_capture_stream(AudioBackend& backend, AudioSource source,
                                                           AudioSender sender, std::shared_ptr<SourceStatus> status,
                                                           LostFlag lost) {
  auto device = backend.default_device(source);
  if (!device)
    return std::unexpected(source == AudioSource::Microphone ? "no microphone found" : "no speakers or headset found");

  auto config = device->default_config();
  if (!config) return std::unexpected(config.error());
  // A rate of 0 would leave the resampler without a step and spin the stream thread forever.
  if (config->sample_rate == 0) return std::unexpected(std::string("unsupported sample rate 0"));

  auto pipeline = std::make_unique<SamplePipeline>(config->sample_rate, config->channels, std::move(status),
                                                   std::move(sender));
  // The callback only raises the flag. It runs on the stream's own thread, and destroying the
  // stream waits for that thread, so the closing has to happen elsewhere.
  StreamErrorCallback on_error = [lost = std::move(lost)] { lost->store(true); };

  StreamDataCallback on_data;
  // Just one case runs, so the pipeline is moved once.
  switch (config->format) {
    case SampleFormat::I16: on_data = data_callback<std::int16_t, input_callback_i16>(std::move(pipeline)); break;
    case SampleFormat::I32: on_data = data_callback<std::int32_t, input_callback_i32>(std::move(pipeline)); break;
    case SampleFormat::U16: on_data = data_callback<std::uint16_t, input_callback_u16>(std::move(pipeline)); break;
    case SampleFormat::F32: on_data = data_callback<float, input_callback_f32>(std::move(pipeline)); break;
    case SampleFormat::Unsupported: return std::unexpected("unsupported sample format " + config->format_name);
  }

  auto stream = backend.build_input_stream(*device, *config, std::move(on_data), std::move(on_error));
  if (!stream) return std::unexpected(stream.error());
  // On failure the stream is destroyed on return, and the sender in its pipeline goes with it.
  if (!(*stream)->play()) return std::unexpected(std::string("the device associated with the stream is no longer available"));
  // The name is kept so that the audio thread can compare it with default_device_name later.
  return OpenStream{std::move(*stream), device->name()};
}

// Asks the backend anew on each call, so a changed default shows up here while the old stream
// still runs.
std::optional<std::string> default_device_name(AudioBackend& backend, AudioSource source) {
  auto device = backend.default_device(source);
  if (!device) return std::nullopt;
  return device->name();
}

}  // namespace norvu
