/*
 * Keeps one source captured on its own thread: open a stream, watch it, close it, and start over
 * until the stop flag is set. The stream's error callback reports a loss through a shared flag,
 * and the thread alone closes and reopens. Each stream gets copies of the sender and status, so
 * the queue stays open between streams.
 */
#include "audio/audio_thread.h"

#include <pthread.h>

#include <system_error>

#include "audio/capture_stream.h"

namespace norvu {

namespace {

using namespace std::chrono_literals;

// The stop flag does not cut a sleep short, so after a failed open the thread can take these 3 s
// to notice it.
constexpr auto kRetryAfterFailedOpen = 3000ms;
constexpr auto kRetryAfterLostStream = 1000ms;
constexpr auto kWatchPass = 100ms;
constexpr auto kDeviceCheckEvery = 2000ms;

class RealClock final : public AudioThreadClock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

AudioThreadClock& real_audio_thread_clock() {
  static RealClock clock;  // stateless
  return clock;
}

std::string open_failure_warning(AudioSource source, const std::string& error) {
  if (source == AudioSource::Microphone)
    return "Your mic could not start (" + error +
           "). Only the other side is transcribed. Check Settings > Privacy & security > Microphone.";
  return "Couldn't capture the call audio (" + error + "). Only your side is transcribed.";
}

std::string lost_stream_warning(AudioSource source) {
  if (source == AudioSource::Microphone) return "Lost the microphone. Reconnecting\u2026";
  return "Lost the call audio after the output device changed. Reconnecting\u2026";
}

void audio_capture_thread(StopFlag stop, AudioSender sender, std::shared_ptr<SourceStatus> status,
                          AudioSource source, std::shared_ptr<AudioBackend> backend, AudioThreadClock& clock) {
  while (!stop->load()) {
    // A fresh flag for each attempt, so the loss of an earlier stream cannot end the new watch.
    auto lost = std::make_shared<std::atomic<bool>>(false);
    auto opened = open_capture_stream(*backend, source, sender, status, lost);
    if (!opened) {
      status->set_warning(open_failure_warning(source, opened.error()));
      clock.sleep(kRetryAfterFailedOpen);
      continue;
    }
    status->set_warning(std::nullopt);

    // A change of default device without a stream error reopens at once and quietly.
    auto last_check = clock.now();
    while (!stop->load() && !lost->load()) {
      clock.sleep(kWatchPass);
      // At exactly 2000 ms the check is still skipped; with passes of exactly 100 ms it runs on
      // the 21st.
      if (clock.now() - last_check <= kDeviceCheckEvery) continue;
      last_check = clock.now();
      auto current = default_device_name(*backend, source);
      // A vanished default device ends the watch too; if it is still missing, the next open fails
      // and sets the warning.
      if (!current || *current != opened->device_name) break;
    }
    // Closed here so that the lost stream is not held through the sleep below and never overlaps
    // the next one.
    opened->stream.reset();

    if (lost->load() && !stop->load()) {
      status->set_warning(lost_stream_warning(source));
      clock.sleep(kRetryAfterLostStream);
    }
  }
}

std::expected<std::thread, std::string> start_audio_thread(StopFlag stop, AudioSender sender,
                                                           std::shared_ptr<SourceStatus> status, AudioSource source,
                                                           std::shared_ptr<AudioBackend> backend) {
  // Linux refuses thread names over 15 bytes. The prefix takes 12, so the names end up as
  // "norvu-audio-Mic" and "norvu-audio-Loo".
  const std::string name = ("norvu-audio-" + std::string(source_name(source))).substr(0, 15);
  try {
    // Only the creation of the thread is covered by this try block; an exception inside the new
    // thread would not reach it.
    return std::thread([=, sender = std::move(sender), status = std::move(status), backend = std::move(backend),
                        stop = std::move(stop)]() mutable {
      pthread_setname_np(pthread_self(), name.c_str());
      audio_capture_thread(std::move(stop), std::move(sender), std::move(status), source, std::move(backend));
    });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("failed to spawn audio thread: ") + e.what());
  }
}

}  // namespace norvu
