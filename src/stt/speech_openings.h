/*
 * Declares the two coroutines that open_speech_connection picks between by `base.tls`. Both yield
 * a ready connection or an error text, so the caller never names a socket type. They take `base`,
 * `target` and `authorization` by reference, so these must outlive the await.
 */
#pragma once
// The two openings of a speech connection, each compiled on its own (see beast_connection.h).
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "stt/speech_socket.h"

namespace norvu::speech_detail {

using Opened = std::expected<std::shared_ptr<SpeechConnection>, std::string>;

// `tls` must not be null: it is dereferenced before the opening starts.
boost::asio::awaitable<Opened> open_tls(const SpeechBase& base, const std::string& target,
                                        const std::optional<std::string>& authorization,
                                        std::chrono::milliseconds timeout, std::shared_ptr<boost::asio::ssl::context> tls);

boost::asio::awaitable<Opened> open_plain(const SpeechBase& base, const std::string& target,
                                          const std::optional<std::string>& authorization,
                                          std::chrono::milliseconds timeout);

}  // namespace norvu::speech_detail
