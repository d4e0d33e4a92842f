#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace norvu {

// The server's answer to a speech-token request.
struct Grant {
  std::string token;
  std::optional<std::uint64_t> expires_in;  // seconds; absent or null when not given
};

// Reads a Grant strictly: a repeated known key, a wrong type, a negative, fractional or exponent lifetime, or
// anything but whitespace after the object is refused. The error says what is wrong, then
// " at line L column C" (an empty body: "EOF while parsing a value at line 1 column 0").
std::expected<Grant, std::string> parse_grant(std::string_view body);

}  // namespace norvu
