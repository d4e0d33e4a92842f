#include "stt/speech_session.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <random>

#include "stt/listen_address.h"
#include "stt/speech_socket.h"
#include "stt/transcript_message.h"

namespace norvu {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

enum class LoopEnd { Lost, Closing };

// A chunk taken out of the queue but not yet handled; an empty inner value is the queue's end.
using HeldAudio = std::optional<std::optional<AudioChunk>>;

struct Connected {
  const SpeechSessionEvents& events;
  const std::string& speaker;
  AudioReceiver& audio;
  StopReceiver& stop;
  SpeechConnection& connection;
  const SessionTiming& timing;
  HeldAudio held;
  bool stop_seen = false;

  void deliver(const std::string& text) {
    if (auto update = parse_transcript_message(text)) events.transcript(speaker, update->kind, std::move(update->text));
  }

  asio::awaitable<bool> send_chunk(const AudioChunk& chunk) {
    const auto bytes = chunk_bytes(chunk);
    co_return co_await connection.send_binary(bytes);
  }

  // Each turn handles one ready thing, looking at the four in a rotation that starts at a random one so
  // that a flood of audio cannot starve results, keep-alives or the stop. Only when none is ready does it
  // wait, and whatever a wait took out of a queue is kept for the next turn, never dropped.
  asio::awaitable<LoopEnd> run() {
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer tick(executor);
    auto last_sent = Clock::now();
    auto next_tick = last_sent;  // the first tick is at the opening
    std::minstd_rand rotation(std::random_device{}());
    for (;;) {
      const unsigned first = rotation() % 4;
      bool handled = false;
      for (unsigned i = 0; i < 4 && !handled; ++i) {
        switch ((first + i) % 4) {
          case 0: {
            HeldAudio item = std::exchange(held, std::nullopt);
            if (!item) {
              if (auto chunk = audio.try_take()) item.emplace(std::move(*chunk));
            }
            if (!item) break;
            handled = true;
            if (!*item) co_return LoopEnd::Closing;
            if (!co_await send_chunk(**item)) co_return LoopEnd::Lost;
            last_sent = Clock::now();
            break;
          }
          case 1: {
            auto message = connection.take();
            if (!message) break;
            handled = true;
            if (message->ended) co_return LoopEnd::Lost;
            deliver(message->text);
            break;
          }
          case 2: {
            const auto now = Clock::now();
            if (now < next_tick) break;
            handled = true;
            next_tick += timing.keepalive_period;  // missed ticks come one after another
            if (now - last_sent > timing.keepalive_idle && !co_await connection.send_text(kKeepAliveFrame))
              co_return LoopEnd::Lost;
            break;
          }
          case 3:
            if (stop_seen || stop.value()) co_return LoopEnd::Closing;
            break;
        }
      }
      if (handled) continue;

      tick.expires_at(next_tick);
      auto [order, audio_error, audio_item, wake_error, tick_error, stop_error, stop_changed] =
          co_await asio::experimental::make_parallel_group(
              asio::co_spawn(executor, audio.next(), asio::deferred),
              asio::co_spawn(executor, connection.wait_incoming(), asio::deferred),
              tick.async_wait(asio::deferred), asio::co_spawn(executor, stop.changed(), asio::deferred))
              .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
      if (!audio_error) held.emplace(std::move(audio_item));
      if (!stop_error) stop_seen = true;
    }
  }

  // Sends what is queued, asks the service to finish and reads its last results for a moment. Failed sends
  // are ignored: what can still go out goes out.
  asio::awaitable<void> close_stream() {
    if (held && *held) (void)co_await send_chunk(**held);
    held.reset();
    while (auto chunk = audio.try_take()) (void)co_await send_chunk(*chunk);
    (void)co_await connection.send_text(kCloseStreamFrame);

    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer deadline(co_await asio::this_coro::executor, timing.close_read);
    for (;;) {
      if (auto message = connection.take()) {
        if (message->ended) co_return;
        deliver(message->text);
        continue;
      }
      auto woke = co_await (connection.wait_incoming() || deadline.async_wait(asio::use_awaitable));
      if (woke.index() == 1) co_return;
    }
  }
};

// Drops the connection on every way out, a cancelled task included.
struct DropOnExit {
  std::shared_ptr<SpeechConnection> connection;
  ~DropOnExit() {
    if (connection) connection->drop();
  }
};

}  // namespace

std::vector<std::byte> chunk_bytes(const AudioChunk& chunk) {
  std::vector<std::byte> bytes(chunk.size() * 2);
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const auto sample = static_cast<std::uint16_t>(chunk[i]);
    bytes[2 * i] = static_cast<std::byte>(sample & 0xFF);
    bytes[2 * i + 1] = static_cast<std::byte>(sample >> 8);
  }
  return bytes;
}

asio::awaitable<void> run_speech_session(std::shared_ptr<const SpeechSessionEvents> events, std::string speaker,
                                         AudioReceiver audio, std::shared_ptr<SpeechTokenSource> tokens,
                                         std::shared_ptr<const SessionConfig> config, StopReceiver stop,
                                         SpeechService service, SessionTiming timing) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer pause(co_await asio::this_coro::executor);
  auto backoff = timing.backoff_start;
  bool first_pass = true;
  std::shared_ptr<asio::ssl::context> tls;

  for (;;) {
    if (stop.value()) co_return;
    if (!first_pass) {
      events->reconnecting(speaker);
      pause.expires_after(backoff);
      auto woke = co_await (pause.async_wait(asio::use_awaitable) || stop.changed());
      if (woke.index() == 1 || stop.value()) co_return;
      backoff = std::min(backoff * 2, timing.backoff_max);
    }
    first_pass = false;
    events->connecting(speaker);

    auto token = co_await request_speech_token(tokens);
    if (!token) {
      if (token.error().is_unauthorized()) {
        events->sign_in_expired();
        co_return;
      }
      continue;  // the text is for start_capture only; here the next pass simply tries again
    }

    auto base = parse_speech_base(service.base);
    if (base && base->tls && !tls) {
      auto made = make_speech_tls(service.extra_ca_file);
      if (!made) base = std::unexpected(made.error());
      else tls = *made;
    }
    if (!base) {
      events->failed(base.error());
      co_return;
    }
    // A token that could end the header early is not sent at all; the service then refuses the opening.
    std::optional<std::string> authorization = "Bearer " + *token;
    if (!is_header_value(*authorization)) authorization.reset();

    auto opened =
        co_await open_speech_connection(*base, listen_target(*base, *config), authorization, tls, timing.open_timeout);
    token->clear();
    if (!opened) continue;

    DropOnExit guard{*opened};
    backoff = timing.backoff_start;
    events->connected(speaker);
    Connected connected{*events, speaker, audio, stop, **opened, timing};
    if (co_await connected.run() == LoopEnd::Lost) continue;
    co_await connected.close_stream();
    co_return;
  }
}

}  // namespace norvu
