#pragma once
// The WebSocket connection to the speech service over Boost.Beast, shared by the plain and the TLS
// openings. Each opening is instantiated in a file of its own: Beast's templates are heavy to compile.
#include "stt/speech_socket.h"

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace norvu::speech_detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;


inline constexpr std::size_t kMaxMessage = 1 << 20;  // result messages are a few kilobytes
inline constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

using TlsSocket = websocket::stream<asio::ssl::stream<beast::tcp_stream>>;
using PlainSocket = websocket::stream<beast::tcp_stream>;

inline std::string describe(const boost::system::error_code& ec) { return ec.message(); }

inline bool is_ip_literal(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

template <class Socket>
class BeastConnection final : public SpeechConnection, public std::enable_shared_from_this<BeastConnection<Socket>> {
 public:
  template <class... Layers>
  explicit BeastConnection(asio::any_io_executor executor, Layers&&... layers)
      : SpeechConnection(executor), resolver_(executor), socket_(executor, std::forward<Layers>(layers)...) {}

  asio::awaitable<bool> send_binary(std::span<const std::byte> bytes) override {
    socket_.binary(true);
    auto [ec, n] = co_await socket_.async_write(asio::buffer(bytes.data(), bytes.size()), kTuple);
    co_return !ec;
  }

  asio::awaitable<bool> send_text(std::string_view text) override {
    socket_.text(true);
    auto [ec, n] = co_await socket_.async_write(asio::buffer(text.data(), text.size()), kTuple);
    co_return !ec;
  }

  // Held for as long as the TLS stream lives.
  std::shared_ptr<void> keep_alive;

  void drop() override {
    resolver_.cancel();
    beast::get_lowest_layer(socket_).close();
  }

  // Takes its own copies: after a cancelled session it may still run for a moment.
  asio::awaitable<std::expected<void, std::string>> open(SpeechBase base, std::string target,
                                                          std::optional<std::string> authorization) {
    auto [rec, endpoints] = co_await resolver_.async_resolve(base.host, base.port, kTuple);
    if (rec) co_return std::unexpected(describe(rec));
    auto [cec, endpoint] = co_await beast::get_lowest_layer(socket_).async_connect(endpoints, kTuple);
    if (cec) co_return std::unexpected(describe(cec));

    if constexpr (std::is_same_v<Socket, TlsSocket>) {
      auto& tls = socket_.next_layer();
      // SNI carries names only; an address is checked against the certificate's IP entries instead.
      if (!is_ip_literal(base.host) && SSL_set_tlsext_host_name(tls.native_handle(), base.host.c_str()) != 1)
        co_return std::unexpected(std::string("cannot set the TLS server name"));
      tls.set_verify_mode(asio::ssl::verify_peer);
      tls.set_verify_callback(asio::ssl::host_name_verification(base.host));
      auto [hec] = co_await tls.async_handshake(asio::ssl::stream_base::client, kTuple);
      if (hec) co_return std::unexpected(describe(hec));
    }

    socket_.read_message_max(kMaxMessage);
    socket_.auto_fragment(false);  // one frame per chunk
    if (authorization) {
      socket_.set_option(websocket::stream_base::decorator(
          [value = *authorization](websocket::request_type& request) {
            request.set(beast::http::field::authorization, value);
          }));
    }
    auto [wec] = co_await socket_.async_handshake(base.host_header, target, kTuple);
    if (wec) co_return std::unexpected(describe(wec));
    co_return std::expected<void, std::string>{};
  }

  // Queues what the service sends until the connection ends; keeps the connection alive meanwhile.
  asio::awaitable<void> read_all(std::shared_ptr<BeastConnection> self) {
    beast::flat_buffer buffer;
    for (;;) {
      auto [ec, n] = co_await socket_.async_read(buffer, kTuple);
      if (ec) break;
      if (socket_.got_text()) push(SpeechIncoming{false, beast::buffers_to_string(buffer.data())});
      buffer.consume(buffer.size());
    }
    push(SpeechIncoming{true, {}});
  }

 private:
  tcp::resolver resolver_;
  Socket socket_;
};

template <class Socket, class... Layers>
asio::awaitable<std::expected<std::shared_ptr<SpeechConnection>, std::string>> open_with(
    const SpeechBase& base, const std::string& target, const std::optional<std::string>& authorization,
    std::chrono::milliseconds timeout, std::shared_ptr<void> keep_alive, Layers&&... layers) {
  auto executor = co_await asio::this_coro::executor;
  auto connection = std::make_shared<BeastConnection<Socket>>(executor, std::forward<Layers>(layers)...);
  connection->keep_alive = std::move(keep_alive);

  // One deadline over every step: when it passes, the transport is closed and the pending step fails.
  auto finished = std::make_shared<bool>(false);
  auto expired = std::make_shared<bool>(false);
  asio::steady_timer deadline(executor, timeout);
  deadline.async_wait([finished, expired, weak = std::weak_ptr(connection)](boost::system::error_code ec) {
    if (ec || *finished) return;
    *expired = true;
    if (auto c = weak.lock()) c->drop();
  });
  // The steps run as a task of their own, so that a cancelled session closes the transport at once instead of
  // waiting for a step that does not heed cancellation (the WebSocket handshake's read).
  using Result = std::expected<void, std::string>;
  auto done = std::make_shared<asio::experimental::concurrent_channel<void(boost::system::error_code, Result)>>(executor, 1);
  asio::co_spawn(executor, connection->open(base, target, authorization),
                 [done, connection](std::exception_ptr failure, Result result) {
                   if (failure) result = std::unexpected(std::string("the opening failed"));
                   done->try_send(boost::system::error_code{}, std::move(result));
                 });
  auto [ec, opened] = co_await done->async_receive(kTuple);
  *finished = true;
  deadline.cancel();
  if (ec) {
    connection->drop();
    throw boost::system::system_error(ec);
  }
  if (*expired) co_return std::unexpected(std::string("timed out"));
  if (!opened) {
    connection->drop();
    co_return std::unexpected(opened.error());
  }
  asio::co_spawn(executor, connection->read_all(connection), asio::detached);
  co_return std::shared_ptr<SpeechConnection>(connection);
}


}  // namespace norvu::speech_detail
