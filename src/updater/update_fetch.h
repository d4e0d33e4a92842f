#pragma once
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace norvu {

// One GET of the updater, with the bounds that keep a stalled or oversized answer from holding a check
// or an install for the rest of the session.
struct FetchRequest {
  std::string url;
  std::string accept;
  std::chrono::milliseconds total_timeout;
  std::chrono::milliseconds stall_timeout;  // no head, or no byte of the body, for this long ends it
  std::size_t max_bytes;
};

struct FetchResponse {
  int status = 0;
  std::string body;
};

// How the updater reaches the network; the program's HTTP client behind it, a fake in tests.
class UpdateFetch {
 public:
  virtual ~UpdateFetch() = default;
  // A transport failure, a time-out or a body over max_bytes is an error text.
  virtual boost::asio::awaitable<std::expected<FetchResponse, std::string>> get(FetchRequest request) = 0;
};

}  // namespace norvu
