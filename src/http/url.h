#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace norvu::http {

// A URL as the HTTP client reads it, so that what is admitted is exactly what is connected to.
struct ParsedUrl {
  std::string text;    // the client's normalised form
  std::string scheme;  // lower case
  std::string host;    // as written in the URL ("[::1]" for IPv6)
  long port = 0;       // the scheme's default when none is written
  bool has_userinfo = false;
};

std::optional<ParsedUrl> parse_url(std::string_view url);

// `location` read against `base` (a redirect's Location); nothing when it does not parse.
std::optional<ParsedUrl> resolve_url(const ParsedUrl& base, std::string_view location);

// Which addresses a request of Norvu may go to, for the first request and for every redirect:
// any "https://" URL, and plain "http://" only to this machine, "localhost" or "127.0.0.1" on any
// port, with no user name or password in the URL. The test is on the parsed URL, so that neither
// "http://localhost.example" nor "http://localhost@example.com" pass as local.
bool url_admitted(std::string_view url);

// The refusal text: "url not allowed: <url>", the url as given.
std::string url_not_allowed(std::string_view url);

}  // namespace norvu::http
