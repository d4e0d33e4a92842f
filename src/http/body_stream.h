#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>

#include "bridge/events.h"
#include "http/http_client.h"
#include "http/in_flight.h"

namespace norvu {

// Forwards an answer's body to the page as {"kind":"chunk","data":…} messages of whole UTF-8
// characters, then {"kind":"end"} (also when cancelled) or {"kind":"error","message":…}. Ends by
// removing its own entry from `in_flight`.
boost::asio::awaitable<void> stream_response_body(http::Response response, Channel channel,
                                                  std::shared_ptr<InFlight> in_flight, std::uint64_t id);

}  // namespace norvu
