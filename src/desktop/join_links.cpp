#include "desktop/join_links.h"

#include <algorithm>
#include <string>

#include "app_context/app_context.h"
#include "platform/url.h"

namespace norvu {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// ASCII letters, digits, "-" and "_" in labels joined by single dots: the form every URL reader agrees on.
bool plain_host(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos)
    return false;
  return std::ranges::all_of(host, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
  });
}

// A host that looks like a number is an address to a browser (2130706433, 0x7f.1 and 0177.0.0.1 are
// all 127.0.0.1): only the plain dotted form is judged, any other numeric form is refused, and so are
// IPv6 literals, escapes and other letters, since no meeting service is reached that way.
bool public_host(const JoinLinkRule& rule, std::string_view authority) {
  if (authority.find_first_of("@%[]") != std::string_view::npos) return false;
  const auto port_at = authority.rfind(':');
  if (port_at != std::string_view::npos) {
    const auto port = authority.substr(port_at + 1);
    if (port.find_first_not_of("0123456789") != std::string_view::npos) return false;
    authority = authority.substr(0, port_at);
  }
  std::string host = lower(authority);
  if (!host.empty() && host.back() == '.') host.pop_back();
  if (!plain_host(host)) return false;
  for (const auto& name : rule.local_names)
    if (host == name || host.ends_with("." + name)) return false;
  const auto dot = host.rfind('.');
  const std::string_view last =
      dot == std::string::npos ? std::string_view(host) : std::string_view(host).substr(dot + 1);
  if (!all_digits(last) && !last.starts_with("0x")) return true;
  const auto address = ipv4_address(host);
  if (!address) return false;
  return std::ranges::none_of(rule.local_ranges,
                              [&](const auto& range) { return (*address & range.mask) == range.base; });
}

}  // namespace

bool joinable_link(const JoinLinkRule& rule, std::string_view text) {
  const bool odd_character = std::ranges::any_of(text, [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7f || c == '\\';
  });
  if (odd_character || !parse_url(text)) return false;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string scheme = lower(text.substr(0, colon));
  if (std::ranges::find(rule.schemes, scheme) == rule.schemes.end()) return false;
  const auto rest = text.substr(colon + 1);
  // A web link without "//" still has a host to a browser ("https:127.0.0.1/x").
  if (!rest.starts_with("//")) return scheme != "https";
  const auto after = rest.substr(2);
  return public_host(rule, after.substr(0, after.find_first_of("/?#")));
}

}  // namespace norvu
