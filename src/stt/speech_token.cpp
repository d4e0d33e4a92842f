/*
 * Trades the recording's sign-in token for speech tokens over HTTP and keeps the latest one in the
 * source. The session and the refresher both go through request_speech_token, which checks the
 * cache, asks the server and stores the answer under one hold of the lock. The refresher
 * alternates between refresh_delay and that request until the stop; it needs no result, since a
 * new token reaches the session through the cache.
 */
#include "stt/speech_token.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

#include "http/http_client.h"
#include "http/url.h"
#include "http/utf8_stream.h"
#include "stt/grant.h"

namespace norvu {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

// Used when the grant names no lifetime; with the default 60 s reuse margin such a token is handed
// out for less than 540 s.
constexpr std::uint64_t kDefaultLifetimeSeconds = 600;
// A token answer is a few hundred bytes; a body past this is not a token answer and is not kept.
constexpr std::size_t kMaxTokenBody = 64 * 1024;

std::string unreachable(const std::string& why) { return "Couldn't reach norvu's speech service (" + why + ")."; }

std::string status_text(std::uint16_t status) {
  if (status == 503) return "norvu's speech service isn't set up yet. Try again later.";
  return "norvu's speech service answered " + std::to_string(status) + ". Try again in a minute.";
}

// The whole body as text; a body that breaks off (or grows past the limit) counts as empty.
asio::awaitable<std::string> read_body_text(http::Response& response) {
  http::Utf8Stream utf8;
  std::string text;
  for (;;) {
    auto piece = co_await response.read();
    // No value here is a read error and discards the text; a value holding nothing, checked next,
    // is the normal end of the body.
    if (!piece) co_return std::string();
    if (!*piece) break;
    if (text.size() + (*piece)->size() > kMaxTokenBody) co_return std::string();
    text += utf8.feed(**piece);
  }
  text += utf8.finish();
  co_return text;
}

}  // namespace

std::string speech_token_url(const std::string& server_url) {
  const auto end = server_url.find_last_not_of('/');
  return (end == std::string::npos ? std::string() : server_url.substr(0, end + 1)) + "/api/v1/stt/token";
}

SteadyClock::time_point token_expiry(SteadyClock::time_point now, std::uint64_t lifetime_seconds) {
  using Rep = SteadyClock::duration::rep;
  const auto room = SteadyClock::time_point::max() - now;
  const auto room_seconds = std::chrono::duration_cast<std::chrono::seconds>(room).count();
  // Compared while still unsigned, so a huge lifetime never reaches the signed cast. With 100
  // whole seconds of room, 99 is added to `now`, while 100 or more gives the clock's maximum.
  if (lifetime_seconds >= static_cast<std::uint64_t>(room_seconds)) return SteadyClock::time_point::max();
  return now + std::chrono::seconds(static_cast<Rep>(lifetime_seconds));
}

std::chrono::nanoseconds SpeechTokenSource::remaining(const CachedSpeechToken& entry) const {
  const auto now = timing_.now();
  if (entry.expires_at <= now) return 0ns;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(entry.expires_at - now);
}

// Takes the source by value so that it stays alive across every suspension, the wait for the lock
// included.
asio::awaitable<std::expected<std::string, SpeechTokenError>> request_speech_token(
    std::shared_ptr<SpeechTokenSource> source) {
  co_await source->lock_.async_lock();
  AsyncMutex::Hold hold(source->lock_);

  // Read only once the lock is held, so a caller that waited out another's exchange can use the
  // token it brought.
  if (source->cached_ && source->remaining(*source->cached_) > source->timing_.reuse_margin)
    co_return source->cached_->token;

  const std::string url = speech_token_url(source->config_->server_url);
  // The sign-in token goes only where any request of Norvu may go: https, or http on this machine.
  if (!http::url_admitted(url)) co_return std::unexpected(SpeechTokenError::text(unreachable(http::url_not_allowed(url))));

  http::Request request{
      .method = "POST",
      .url = url,
      .headers = {{"Authorization", "Bearer " + source->config_->sign_in_token}},
      .body = std::string(),
      .head_timeout = source->timing_.request_timeout,
      .total_timeout = source->timing_.request_timeout,
  };
  auto response = source->client_->send(std::move(request));
  auto head = co_await response.head();
  if (!head) co_return std::unexpected(SpeechTokenError::text(unreachable(head.error().message)));
  const std::string body = co_await read_body_text(response);

  const std::uint16_t status = head->status;
  // Kept apart from the other failures because the session ends on it, but retries after the rest.
  if (status == 401) co_return std::unexpected(SpeechTokenError::unauthorized());
  if (status < 200 || status > 299) co_return std::unexpected(SpeechTokenError::text(status_text(status)));

  auto grant = parse_grant(body);
  if (!grant) co_return std::unexpected(SpeechTokenError::text(grant.error()));
  const auto expires_at = token_expiry(source->timing_.now(), grant->expires_in.value_or(kDefaultLifetimeSeconds));
  // The cache gets a copy first, as the return below moves the string out of the grant.
  source->cached_ = CachedSpeechToken{grant->token, expires_at};
  co_return std::move(grant->token);
}

asio::awaitable<std::chrono::nanoseconds> refresh_delay(SpeechTokenSource& source) {
  std::optional<CachedSpeechToken> entry;
  {
    co_await source.lock_.async_lock();
    AsyncMutex::Hold hold(source.lock_);
    // Copying under the lock waits out a running exchange, so the delay follows from its result;
    // the lock is free again before the refresher sleeps.
    entry = source.cached_;
  }
  if (!entry) co_return source.timing_.refresh_unknown;
  const auto left = source.remaining(*entry);
  const std::chrono::nanoseconds lead = source.timing_.refresh_lead;
  // With the default 90 s lead, 600 s left gives 510 s, and 80 s left gives zero.
  co_return left > lead ? left - lead : 0ns;
}

asio::awaitable<void> speech_token_refresher(StopReceiver stop, std::shared_ptr<SpeechTokenSource> source) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    // The stop only ever goes to true, so its value also covers a change that a lost race swallowed.
    if (stop.value()) co_return;
    // The floor keeps the loop from spinning when the delay is zero, as when requests keep failing
    // after the cached token has expired.
    const std::chrono::nanoseconds delay = std::max<std::chrono::nanoseconds>(
        co_await refresh_delay(*source), source->timing_.refresh_floor);
    timer.expires_after(delay);
    auto woke = co_await (timer.async_wait(asio::use_awaitable) || stop.changed());
    if (woke.index() == 1) co_return;
    (void)co_await request_speech_token(source);
  }
}

}  // namespace norvu
