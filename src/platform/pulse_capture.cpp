/*
 * Records from PulseAudio, either the default microphone or what the default output is playing.
 * PulseBackend asks the server for its defaults over a query connection that lasts one call and
 * describes the result as a PulseDevice. PulseInputStream then opens a connection of its own, with
 * a threaded main loop, and passes the recorded bytes to the data callback on that loop's thread.
 * The stream is opened corked, so audio flows only after play. Once the loop runs, other threads
 * touch the stream and context only under its lock, until the destructor has stopped it.
 */
#include "platform/pulse_capture.h"

#include <string>

#include "platform/pulse_query.h"

namespace norvu {

namespace {

constexpr const char* kUnplugged = "The requested device is no longer available. For example, it has been unplugged.";
constexpr const char* kConfigRefused = "The requested stream configuration is not supported by the device.";

// For U8 and the formats under default only the name is filled in; config.format keeps the initial
// value StreamConfig gives it.
StreamConfig config_of(const pa_sample_spec& spec) {
  StreamConfig config;
  config.sample_rate = spec.rate;
  config.channels = spec.channels;
  switch (spec.format) {
    case PA_SAMPLE_S16LE: config.format = SampleFormat::I16; config.format_name = "I16"; break;
    case PA_SAMPLE_S32LE: config.format = SampleFormat::I32; config.format_name = "I32"; break;
    case PA_SAMPLE_FLOAT32LE: config.format = SampleFormat::F32; config.format_name = "F32"; break;
    case PA_SAMPLE_U8: config.format_name = "U8"; break;
    default: {
      // The name is null for a value that is not a valid sample format.
      const char* name = pa_sample_format_to_string(spec.format);
      config.format_name = name ? name : "unknown";
    }
  }
  return config;
}

// A snapshot taken when the device was looked up; none of its methods asks the server again. The
// description is what callers see, while record_source is the name used to connect. For an output
// these differ in origin: the description is the sink's and the source is its monitor.
class PulseDevice final : public AudioDevice {
 public:
  PulseDevice(std::string record_source, std::string description, pa_sample_spec spec, pa_channel_map map)
      : record_source_(std::move(record_source)), description_(std::move(description)), spec_(spec), map_(map) {}

  std::string name() const override { return description_; }
  std::expected<StreamConfig, std::string> default_config() const override { return config_of(spec_); }

  const std::string& record_source() const { return record_source_; }
  const pa_channel_map& channel_map() const { return map_; }

 private:
  std::string record_source_;
  std::string description_;
  pa_sample_spec spec_;
  pa_channel_map map_;
};

struct ThreadedLoopFree {
  void operator()(pa_threaded_mainloop* m) const { pa_threaded_mainloop_free(m); }
};

class PulseInputStream final : public InputStream {
 public:
  PulseInputStream(StreamDataCallback on_data, StreamErrorCallback on_error)
      : on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}

  // Also cleans up after an open that failed halfway, so each part is released only if it exists.
  // The loop itself is freed last, when the loop_ member is destroyed after this body, because the
  // context still uses the loop's API until then.
  ~PulseInputStream() override {
    if (running_) {
      pa_threaded_mainloop_lock(loop_.get());
      // Our own disconnect ends the stream: that is a release, not a lost device.
      closing_ = true;
      if (stream_) pa_stream_disconnect(stream_);
      pa_threaded_mainloop_unlock(loop_.get());
      // Joins the stream thread: no callback runs after this.
      pa_threaded_mainloop_stop(loop_.get());
    }
    // The stream thread is gone or never started, so no lock is needed from here on. Callbacks are
    // cleared before disconnecting because pa_context_disconnect changes the context's state and
    // would otherwise call back into this half-destroyed object.
    if (stream_) {
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_unref(stream_);
    }
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
  }

  // Everything before the loop starts runs without the lock, as no other thread exists yet. On
  // failure the members made so far are left for the destructor.
  std::expected<void, std::string> open(const PulseDevice& device, const StreamConfig& config) {
    loop_.reset(pa_threaded_mainloop_new());
    if (!loop_) return std::unexpected(backend_error("cannot create the stream's main loop"));
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_.get()), "Norvu");
    if (!context_) return std::unexpected(backend_error("cannot create a sound server context"));
    pa_context_set_state_callback(context_, on_context_state, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return std::unexpected(backend_error(pulse::last_error(context_)));
    if (pa_threaded_mainloop_start(loop_.get()) < 0)
      return std::unexpected(backend_error("cannot start the stream's main loop"));
    // Set only after a successful start, since it tells the destructor that there is a thread to
    // lock out and join.
    running_ = true;

    pa_threaded_mainloop_lock(loop_.get());
    auto result = connect_record(device, config);
    pa_threaded_mainloop_unlock(loop_.get());
    return result;
  }

  // Needs a successful open first. True means the request to uncork was issued, not that the
  // server has carried it out; dropping the operation reference does not cancel it.
  bool play() override {
    pa_threaded_mainloop_lock(loop_.get());
    pa_operation* op = nullptr;
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) op = pa_stream_cork(stream_, 0, nullptr, nullptr);
    if (op) pa_operation_unref(op);
    pa_threaded_mainloop_unlock(loop_.get());
    return op != nullptr;
  }

 private:
  static std::string backend_error(const std::string& text) { return "A backend-specific error has occurred: " + text; }

  // Called with the loop locked.
  std::expected<void, std::string> connect_record(const PulseDevice& device, const StreamConfig& config) {
    // The wait gives up the lock while sleeping and holds it again on return, so a state change
    // cannot slip in between check and wait. The state is read anew after each wake-up because a
    // signal does not say what changed.
    while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
        return std::unexpected(backend_error(pulse::last_error(context_)));
      pa_threaded_mainloop_wait(loop_.get());
    }
    pa_sample_spec spec{};
    spec.rate = config.sample_rate;
    spec.channels = static_cast<std::uint8_t>(config.channels);
    switch (config.format) {
      case SampleFormat::I16: spec.format = PA_SAMPLE_S16LE; break;
      case SampleFormat::I32: spec.format = PA_SAMPLE_S32LE; break;
      case SampleFormat::F32: spec.format = PA_SAMPLE_FLOAT32LE; break;
      default: return std::unexpected(std::string(kConfigRefused));
    }
    // Refuses impossible values such as a rate or channel count of zero before they reach the size
    // calculation below.
    if (!pa_sample_spec_valid(&spec)) return std::unexpected(std::string(kConfigRefused));
    // The device's channel map fits only a stream with the same number of channels. A stereo
    // device opened as mono gets null, which leaves the choice of a default map to PulseAudio.
    const pa_channel_map* map = pa_channel_map_compatible(&device.channel_map(), &spec) ? &device.channel_map() : nullptr;

    stream_ = pa_stream_new(context_, "Norvu capture", &spec, map);
    if (!stream_) return std::unexpected(refusal(pa_context_errno(context_)));
    pa_stream_set_state_callback(stream_, on_stream_state, this);
    pa_stream_set_read_callback(stream_, on_read, this);

    // About 10 ms per delivery, as the platform's default period; without a fragment size the server would
    // hand audio over in seconds-long pieces.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // For 48000 Hz stereo F32 this is 480 frames of 8 bytes, or 3840 bytes.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &spec));
    // These three matter only for playback; the all-ones value leaves them to the server.
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    // A stream whose device goes away fails instead of being moved elsewhere: the audio thread reopens on the
    // default device and says so.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(stream_, device.record_source().c_str(), &attr, flags) < 0)
      return std::unexpected(refusal(pa_context_errno(context_)));
    // The connect call only sends the request. Whether the server accepts the device and format
    // shows in the state, which on_stream_state signals.
    for (;;) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state)) return std::unexpected(refusal(pa_context_errno(context_)));
      pa_threaded_mainloop_wait(loop_.get());
    }
    // Written under the lock, which the loop thread also holds while it runs callbacks. From here
    // on a failure goes to on_error_; until here it is returned by open.
    ready_ = true;
    return {};
  }

  // Turns the server's error code into the text returned by open: a missing source reads as an
  // unplugged device, an unsupported or invalid request as a refused configuration.
  static std::string refusal(int error) {
    if (error == PA_ERR_NOENTITY) return kUnplugged;
    if (error == PA_ERR_NOTSUPPORTED || error == PA_ERR_INVALID) return kConfigRefused;
    return backend_error(pa_strerror(error));
  }

  // Calls on_error_ at most once per stream. Losing the server fails both the context and the
  // stream, and each state callback ends up here.
  void report_error() {
    if (ready_ && !reported_ && !closing_) {
      reported_ = true;
      on_error_();
    }
  }

  static void on_context_state(pa_context* context, void* data) {
    auto* self = static_cast<PulseInputStream*>(data);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) self->report_error();
    // Signals on good and bad states alike, otherwise connect_record would sleep on after a failed
    // connection.
    pa_threaded_mainloop_signal(self->loop_.get(), 0);
  }

  static void on_stream_state(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseInputStream*>(data);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) self->report_error();
    pa_threaded_mainloop_signal(self->loop_.get(), 0);
  }

  // Empties the buffer on each call, as one notification may cover several fragments. The span
  // given to on_data_ is valid only until pa_stream_drop, so the callback has to use or copy the
  // bytes before it returns.
  static void on_read(pa_stream* stream, std::size_t, void* data) {
    auto* self = static_cast<PulseInputStream*>(data);
    while (pa_stream_readable_size(stream) > 0) {
      const void* bytes = nullptr;
      std::size_t size = 0;
      // Size 0 means the buffer is empty, and then there is no fragment to drop.
      if (pa_stream_peek(stream, &bytes, &size) < 0 || size == 0) return;
      // A hole (no data, only a size) carries nothing to measure.
      if (bytes) self->on_data_(std::span(static_cast<const std::byte*>(bytes), size));
      // Holes have to be dropped too, or the next peek would return the same one again.
      pa_stream_drop(stream);
    }
  }

  StreamDataCallback on_data_;
  StreamErrorCallback on_error_;
  std::unique_ptr<pa_threaded_mainloop, ThreadedLoopFree> loop_;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool running_ = false;
  bool ready_ = false;     // errors before the stream is ready are the open's, not the stream's
  bool reported_ = false;  // touched only on the stream thread
  bool closing_ = false;   // set under the loop lock before our own disconnect
};

class PulseBackend final : public AudioBackend {
 public:
  // Each failure, from an unreachable server to a missing default, gives nullptr without a reason.
  std::unique_ptr<AudioDevice> default_device(AudioSource source) override {
    auto query = pulse::Query::connect();
    if (!query) return nullptr;
    auto defaults = pulse::server_defaults(*query);
    if (!defaults) return nullptr;
    if (source == AudioSource::Microphone) {
      auto info = pulse::source_by_name(*query, defaults->source);
      // The monitor of an output is not a microphone.
      if (!info || info->is_monitor) return nullptr;
      return std::make_unique<PulseDevice>(info->name, info->description, info->spec, info->map);
    }
    // An output is recorded through its monitor source, so a sink without one cannot be captured.
    auto info = pulse::sink_by_name(*query, defaults->sink);
    if (!info || info->monitor_source.empty()) return nullptr;
    return std::make_unique<PulseDevice>(info->monitor_source, info->description, info->spec, info->map);
  }

  // The device must be one that this backend made, because the cast to PulseDevice is not checked.
  // If open fails, the unique_ptr destroys the stream and its destructor releases whatever had
  // been set up.
  std::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(const AudioDevice& device,
                                                                             const StreamConfig& config,
                                                                             StreamDataCallback on_data,
                                                                             StreamErrorCallback on_error) override {
    auto stream = std::make_unique<PulseInputStream>(std::move(on_data), std::move(on_error));
    if (auto opened = stream->open(static_cast<const PulseDevice&>(device), config); !opened)
      return std::unexpected(opened.error());
    return stream;
  }
};

}  // namespace

std::shared_ptr<AudioBackend> make_pulse_audio_backend() { return std::make_shared<PulseBackend>(); }

}  // namespace norvu
