#pragma once
#include <expected>
#include <memory>
#include <string>

namespace norvu {

// The shared HTTP client and the requests in flight.
struct HttpState {
  static std::expected<std::unique_ptr<HttpState>, std::string> create();
};

}  // namespace norvu
