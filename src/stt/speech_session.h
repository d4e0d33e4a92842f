#pragma once
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "audio/audio_queue.h"
#include "runtime/stop_watch.h"
#include "stt/session_config.h"
#include "stt/speech_token.h"

namespace norvu {

// What a session tells of itself as it runs; the recording turns each report into the page's events. Every
// call comes from the session's strand.
class SpeechSessionEvents {
 public:
  virtual ~SpeechSessionEvents() = default;
  // A result of the service for the speaker: kind "volatile" (may still be revised) or "final".
  virtual void transcript(std::string_view speaker, std::string_view kind, std::string text) const = 0;
  virtual void connecting(std::string_view speaker) const = 0;
  virtual void connected(std::string_view speaker) const = 0;
  // The connection was lost or could not be made; the next attempt follows a pause.
  virtual void reconnecting(std::string_view speaker) const = 0;
  // The service refused the sign-in; the session ends.
  virtual void sign_in_expired() const = 0;
  // The session cannot go on (the service's address is unusable); it ends.
  virtual void failed(std::string_view message) const = 0;
};

// The speech service's address, and in test builds one more certificate authority to trust.
struct SpeechService {
  std::string base = "wss://api.deepgram.com";
  std::optional<std::string> extra_ca_file;
};

// Reconnect and keep-alive rhythm. Tests shrink these.
struct SessionTiming {
  std::chrono::milliseconds backoff_start{500};
  std::chrono::milliseconds backoff_max{10'000};
  std::chrono::milliseconds open_timeout{10'000};
  std::chrono::milliseconds keepalive_period{4'000};
  std::chrono::milliseconds keepalive_idle{3'000};  // a keep-alive goes out only after more silence than this
  std::chrono::milliseconds close_read{2'500};      // how long results are still read after CloseStream
};

inline constexpr std::string_view kKeepAliveFrame = R"({"type":"KeepAlive"})";
inline constexpr std::string_view kCloseStreamFrame = R"({"type":"CloseStream"})";

// One speaker's connection to the speech service for a whole recording: streams the speaker's audio, reports
// the results and its own state through `events`, and reconnects with a growing pause after every failure.
// On stop (or when its audio ends) it sends what is queued, asks the service to finish and still reads
// results for a moment. Run it on a strand: the connection's reader runs beside it on the same executor.
boost::asio::awaitable<void> run_speech_session(std::shared_ptr<const SpeechSessionEvents> events, std::string speaker,
                                                AudioReceiver audio, std::shared_ptr<SpeechTokenSource> tokens,
                                                std::shared_ptr<const SessionConfig> config, StopReceiver stop,
                                                SpeechService service, SessionTiming timing = {});

// The little-endian PCM bytes of a chunk, as one binary frame carries them.
std::vector<std::byte> chunk_bytes(const AudioChunk& chunk);

}  // namespace norvu
