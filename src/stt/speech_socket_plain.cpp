/*
 * Runs the shared opening template over PlainSocket, with a null pointer where the TLS opening
 * passes its shared context.
 */
#include "stt/beast_connection.h"
#include "stt/speech_openings.h"

namespace norvu::speech_detail {

asio::awaitable<Opened> open_plain(const SpeechBase& base, const std::string& target,
                                   const std::optional<std::string>& authorization, std::chrono::milliseconds timeout) {
  co_return co_await open_with<PlainSocket>(base, target, authorization, timeout, nullptr);
}

}  // namespace norvu::speech_detail
