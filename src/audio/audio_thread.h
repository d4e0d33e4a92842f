#pragma once
#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "audio/audio_backend.h"
#include "audio/audio_queue.h"
#include "audio/source_status.h"

namespace norvu {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// The audio thread's sense of time, so that its reopen rules can be driven without waiting.
class AudioThreadClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~AudioThreadClock() = default;
  virtual time_point now() = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};

AudioThreadClock& real_audio_thread_clock();

// The warning texts a source's thread sets.
std::string open_failure_warning(AudioSource source, const std::string& error);
std::string lost_stream_warning(AudioSource source);

// Keeps the source's stream open for a whole recording: reopens after a failed open (every 3 s), a lost stream
// (after 1 s) or a change of the default device (checked every 2 s), and keeps the source's warning up to
// date. Returns once it sees `stop`; no stream of the source is open then.
void audio_capture_thread(StopFlag stop, AudioSender sender, std::shared_ptr<SourceStatus> status,
                          AudioSource source, std::shared_ptr<AudioBackend> backend,
                          AudioThreadClock& clock = real_audio_thread_clock());

// Starts audio_capture_thread on a thread named "norvu-audio-" + the source's name (cut to 15 bytes).
std::expected<std::thread, std::string> start_audio_thread(StopFlag stop, AudioSender sender,
                                                           std::shared_ptr<SourceStatus> status, AudioSource source,
                                                           std::shared_ptr<AudioBackend> backend);

}  // namespace norvu
