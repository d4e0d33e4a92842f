#pragma once
#include "text/json.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "http/http_client.h"

namespace norvu {

// The page's request record, the argument "request" of http_request.
struct PageRequest {
  std::uint64_t id = 0;
  std::string method;
  std::string url;
  http::Headers headers;
  std::optional<std::string> body;
  std::uint64_t timeout_secs = 0;
};

// Reads the record; the error is the reason part of the "invalid args" text ("missing field `url`").
std::expected<PageRequest, std::string> read_page_request(const Json& record);

// An unsigned 64-bit number the way the JSON reader words its errors.
std::expected<std::uint64_t, std::string> read_u64(const Json& value);

// T = max(timeoutSecs, 5) seconds, times `factor`, held at the largest duration instead of overflowing.
std::chrono::milliseconds timeout_base(std::uint64_t timeout_secs, std::uint64_t factor);

}  // namespace norvu
