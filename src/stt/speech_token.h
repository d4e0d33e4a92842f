#pragma once
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/async_mutex.h"
#include "runtime/stop_watch.h"
#include "stt/session_config.h"

namespace norvu {

namespace http {
class Client;
}

using SteadyClock = std::chrono::steady_clock;

struct CachedSpeechToken {
  std::string token;
  SteadyClock::time_point expires_at;
};

struct SpeechTokenError {
  enum class Kind { Unauthorized, Message };
  Kind kind;
  std::string message;  // for Message: the text the page may show

  static SpeechTokenError unauthorized() { return {Kind::Unauthorized, {}}; }
  static SpeechTokenError text(std::string message) { return {Kind::Message, std::move(message)}; }
  bool is_unauthorized() const { return kind == Kind::Unauthorized; }
};

// How long tokens are trusted and when they are renewed. Tests shrink these.
struct TokenTiming {
  std::chrono::milliseconds request_timeout{15'000};
  std::chrono::milliseconds reuse_margin{60'000};    // a cached token is handed out only with more life than this
  std::chrono::milliseconds refresh_lead{90'000};    // the refresher wakes this long before expiry
  std::chrono::milliseconds refresh_floor{5'000};    // and never sooner than this after its last wake
  std::chrono::milliseconds refresh_unknown{30'000}; // wait while nothing is cached
  std::function<SteadyClock::time_point()> now = [] { return SteadyClock::now(); };
};

// One recording's speech tokens: the latest one is cached and handed out while it has life enough left. The
// lock is held across a whole exchange with the server, so callers on one source never ask twice at once.
class SpeechTokenSource {
 public:
  SpeechTokenSource(std::shared_ptr<http::Client> client, std::shared_ptr<const SessionConfig> config,
                    TokenTiming timing = {})
      : client_(std::move(client)), config_(std::move(config)), timing_(std::move(timing)) {}

  const SessionConfig& config() const { return *config_; }

 private:
  friend boost::asio::awaitable<std::expected<std::string, SpeechTokenError>> request_speech_token(
      std::shared_ptr<SpeechTokenSource> source);
  friend boost::asio::awaitable<std::chrono::nanoseconds> refresh_delay(SpeechTokenSource& source);
  friend boost::asio::awaitable<void> speech_token_refresher(StopReceiver stop,
                                                             std::shared_ptr<SpeechTokenSource> source);

  std::chrono::nanoseconds remaining(const CachedSpeechToken& entry) const;

  std::shared_ptr<http::Client> client_;
  std::shared_ptr<const SessionConfig> config_;
  TokenTiming timing_;
  AsyncMutex lock_;
  std::optional<CachedSpeechToken> cached_;  // guarded by lock_; only ever replaced by a newer token
};

// The server URL with every trailing "/" removed, then "/api/v1/stt/token".
std::string speech_token_url(const std::string& server_url);

// now + lifetime, held at the clock's last instant instead of overflowing.
SteadyClock::time_point token_expiry(SteadyClock::time_point now, std::uint64_t lifetime_seconds);

// A cached token with more than the reuse margin left, else a new one from the server (which then replaces
// the cached one). Failures leave the cache as it was.
boost::asio::awaitable<std::expected<std::string, SpeechTokenError>> request_speech_token(
    std::shared_ptr<SpeechTokenSource> source);

// How long the refresher sleeps before its next request.
boost::asio::awaitable<std::chrono::nanoseconds> refresh_delay(SpeechTokenSource& source);

// Renews the token shortly before it gets too old to hand out; ends when the stop watch changes. Errors are
// dropped: the next wake simply tries again.
boost::asio::awaitable<void> speech_token_refresher(StopReceiver stop, std::shared_ptr<SpeechTokenSource> source);

}  // namespace norvu
