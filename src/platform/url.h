#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace norvu {

// An absolute URL taken apart. `text` is its serialized form (scheme in lower case).
struct UrlParts {
  std::string scheme;
  bool has_authority = false;  // "scheme://…"
  bool has_userinfo = false;
  std::string host;            // lower case
  int port = -1;               // -1 when none is written
  std::string path, query, fragment;
  std::string text;
};

// Parses an absolute URL strictly; none for relative references, blanks and malformed text.
std::optional<UrlParts> parse_url(std::string_view text);

}  // namespace norvu
