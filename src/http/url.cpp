/*
 * Parses and resolves URLs with libcurl's own URL parser and decides which ones may be requested.
 * Each call works on a fresh handle, and read_parts copies the result into a ParsedUrl that no
 * longer depends on it.
 */
#include "http/url.h"

#include <curl/curl.h>

#include <memory>

namespace norvu::http {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, which, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
  // libcurl allocates the text for the caller, so it is copied and then given back with curl_free.
  std::string value(out);
  curl_free(out);
  return value;
}

std::optional<ParsedUrl> read_parts(CURLU* u) {
  ParsedUrl parsed;
  auto text = part(u, CURLUPART_URL);
  auto scheme = part(u, CURLUPART_SCHEME);
  auto host = part(u, CURLUPART_HOST);
  // The flag fills in the scheme's port when the URL names none, for example 443 for https.
  auto port = part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!text || !scheme || !host || host->empty() || !port) return std::nullopt;
  parsed.text = std::move(*text);
  parsed.scheme = std::move(*scheme);
  parsed.host = std::move(*host);
  parsed.port = std::strtol(port->c_str(), nullptr, 10);
  parsed.has_userinfo = part(u, CURLUPART_USER).has_value() || part(u, CURLUPART_PASSWORD).has_value();
  return parsed;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view url) {
  UrlHandle u(curl_url());
  if (!u) return std::nullopt;
  const std::string text(url);
  // c_str() would end at an embedded NUL, and libcurl would then parse a shorter URL than the one
  // given.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return read_parts(u.get());
}

std::optional<ParsedUrl> resolve_url(const ParsedUrl& base, std::string_view location) {
  UrlHandle u(curl_url());
  if (!u) return std::nullopt;
  const std::string text(location);
  if (text.find('\0') != std::string::npos) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, base.text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // Setting a relative URL on a handle that already holds one resolves it against that one: base
  // path /a/b with location "c" gives /a/c. The base must therefore be set first.
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return read_parts(u.get());
}

bool url_admitted(std::string_view url) {
  // Passes on the prefix alone, so being admitted does not mean the URL parses. Plain http is
  // parsed and its whole host compared, so a longer name that merely begins with "localhost" is
  // refused. Prefixes are case-sensitive.
  if (url.starts_with("https://")) return true;
  if (!url.starts_with("http://")) return false;
  const auto parsed = parse_url(url);
  return parsed && parsed->scheme == "http" && !parsed->has_userinfo &&
         (parsed->host == "localhost" || parsed->host == "127.0.0.1");
}

std::string url_not_allowed(std::string_view url) { return "url not allowed: " + std::string(url); }

}  // namespace norvu::http
