/*
 * Runs the shared opening template over TlsSocket, handing it the caller's TLS context.
 */
#include "stt/beast_connection.h"
#include "stt/speech_openings.h"

namespace norvu::speech_detail {

asio::awaitable<Opened> open_tls(const SpeechBase& base, const std::string& target,
                                 const std::optional<std::string>& authorization, std::chrono::milliseconds timeout,
                                 std::shared_ptr<asio::ssl::context> tls) {
  // Bound before the call, because the move there may empty `tls` first.
  asio::ssl::context& context = *tls;
  co_return co_await open_with<TlsSocket>(base, target, authorization, timeout, std::move(tls), context);
}

}  // namespace norvu::speech_detail
