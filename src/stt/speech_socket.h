#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "stt/listen_address.h"

namespace norvu {

// What the service sent: a text message, or the end of the connection (a close message, the end of the
// stream or a read error). Binary messages, pings and pongs never reach the session.
struct SpeechIncoming {
  bool ended = false;
  std::string text;
};

// One open WebSocket to the speech service. A reader runs beside the session and queues what arrives, so
// the session can wait for messages, audio, timers and the stop at once without cancelling a read. All use
// is on the executor (strand) the connection was opened on.
class SpeechConnection {
 public:
  virtual ~SpeechConnection() = default;
  // False when the send failed; the connection is then of no further use.
  virtual boost::asio::awaitable<bool> send_binary(std::span<const std::byte> bytes) = 0;
  virtual boost::asio::awaitable<bool> send_text(std::string_view text) = 0;
  // Closes the transport without a close message; the reader then ends.
  virtual void drop() = 0;

  std::optional<SpeechIncoming> take();
  bool has_incoming() const { return !inbox_.empty(); }
  // Ends when something may have been queued since the last take (a hint: check take()). Cancellable.
  boost::asio::awaitable<void> wait_incoming();

 protected:
  explicit SpeechConnection(boost::asio::any_io_executor executor) : wake_(std::move(executor), 1) {}
  void push(SpeechIncoming message);

 private:
  std::deque<SpeechIncoming> inbox_;
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> wake_;
};

// The TLS settings for the speech service: the system's authorities, plus one more PEM file when given
// (a test build's throw-away authority).
std::expected<std::shared_ptr<boost::asio::ssl::context>, std::string> make_speech_tls(
    const std::optional<std::string>& extra_ca_file);

// Resolves, connects, runs TLS (peer and host name verified, SNI sent for names) and the WebSocket opening
// handshake, all within `timeout`. `authorization` is sent as the "Authorization" header when given; the
// caller checks that it is a valid header value.
boost::asio::awaitable<std::expected<std::shared_ptr<SpeechConnection>, std::string>> open_speech_connection(
    const SpeechBase& base, const std::string& target, const std::optional<std::string>& authorization,
    std::shared_ptr<boost::asio::ssl::context> tls, std::chrono::milliseconds timeout);

}  // namespace norvu
