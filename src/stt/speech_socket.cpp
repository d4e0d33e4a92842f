/*
 * Holds what a connection does the same way with or without TLS: push() fills an inbox, take()
 * drains it, and a one-slot channel wakes whoever waits in between. It also builds the TLS
 * settings and picks the opening by `base.tls`.
 */
#include "stt/speech_socket.h"

#include <boost/asio/use_awaitable.hpp>

#include "stt/speech_openings.h"

namespace norvu {

namespace asio = boost::asio;

std::optional<SpeechIncoming> SpeechConnection::take() {
  if (inbox_.empty()) return std::nullopt;
  SpeechIncoming message = std::move(inbox_.front());
  inbox_.pop_front();
  return message;
}

void SpeechConnection::push(SpeechIncoming message) {
  inbox_.push_back(std::move(message));
  // With the slot already full this send fails, which loses nothing: three pushes before a wait
  // leave three messages and one wake.
  wake_.try_send(boost::system::error_code{});
}

asio::awaitable<void> SpeechConnection::wait_incoming() {
  // Returning here leaves the wake in its slot, so a later wait can end with the inbox empty.
  if (!inbox_.empty()) co_return;
  co_await wake_.async_receive(asio::use_awaitable);
}

std::expected<std::shared_ptr<asio::ssl::context>, std::string> make_speech_tls(
    const std::optional<std::string>& extra_ca_file) {
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  boost::system::error_code ec;
  context->set_default_verify_paths(ec);
  if (ec) return std::unexpected("cannot load the system's certificate authorities: " + ec.message());
  if (extra_ca_file) {
    context->load_verify_file(*extra_ca_file, ec);
    if (ec) return std::unexpected("cannot load the certificate authority " + *extra_ca_file + ": " + ec.message());
  }
  // Without this a failed certificate check would not stop the handshake, whatever authorities
  // were loaded above.
  context->set_verify_mode(asio::ssl::verify_peer);
  return context;
}

asio::awaitable<std::expected<std::shared_ptr<SpeechConnection>, std::string>> open_speech_connection(
    const SpeechBase& base, const std::string& target, const std::optional<std::string>& authorization,
    std::shared_ptr<asio::ssl::context> tls, std::chrono::milliseconds timeout) {
  if (base.tls) {
    if (!tls) co_return std::unexpected(std::string("no TLS settings"));
    co_return co_await speech_detail::open_tls(base, target, authorization, timeout, std::move(tls));
  }
  co_return co_await speech_detail::open_plain(base, target, authorization, timeout);
}

}  // namespace norvu
