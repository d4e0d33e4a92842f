#include "platform/url.h"

#include <glib.h>

#include <memory>

namespace norvu {

namespace {

// GLib leaves host names unchecked; a name with a space or another character that no host can hold
// ("https:// spaced.example.com") is malformed, as browsers read it. GLib gives IPv6 literals without
// their brackets, so a colon stays allowed.
bool host_is_valid(std::string_view host) {
  for (const char ch : host) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f || std::string_view("#/<>?@[\\]^|").find(ch) != std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
  const std::string owned(text);
  if (owned.empty() || owned.size() != std::char_traits<char>::length(owned.c_str())) return std::nullopt;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, nullptr),
                                                    &g_uri_unref);
  if (!uri) return std::nullopt;
  UrlParts parts;
  parts.scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  parts.has_authority = host != nullptr;
  if (host) {
    if (!host_is_valid(host)) return std::nullopt;
    char* lower = g_ascii_strdown(host, -1);
    parts.host = lower;
    g_free(lower);
  }
  parts.has_userinfo = g_uri_get_userinfo(uri.get()) != nullptr;
  parts.port = g_uri_get_port(uri.get());
  parts.path = g_uri_get_path(uri.get());
  if (const char* query = g_uri_get_query(uri.get())) parts.query = query;
  if (const char* fragment = g_uri_get_fragment(uri.get())) parts.fragment = fragment;
  char* serialized = g_uri_to_string(uri.get());
  parts.text = serialized;
  g_free(serialized);
  return parts;
}

}  // namespace norvu
