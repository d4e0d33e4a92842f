#pragma once
#include <expected>
#include <memory>
#include <string>

#include "http/http_client.h"
#include "http/in_flight.h"

namespace norvu {

// The shared HTTP client (also used by the speech-token request and the updater) and the requests of
// http_request in flight.
struct HttpState {
  static constexpr const char* kUserAgent = "Norvu-Linux/0.1.0";

  static std::expected<std::unique_ptr<HttpState>, std::string> create();
  ~HttpState();

  std::shared_ptr<http::Client> client;
  std::shared_ptr<InFlight> in_flight = std::make_shared<InFlight>();
};

}  // namespace norvu
