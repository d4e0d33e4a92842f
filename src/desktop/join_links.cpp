#include "desktop/join_links.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <cstdint>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "app_context/app_context.h"
#include "platform/url.h"
#include "text/utf8.h"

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

// The code points a Punycode label (the part after "xn--") stands for, or nothing when it stands for none.
std::optional<std::u32string> punycode_decode(std::string_view in) {
  constexpr std::uint64_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700, most = 0x10FFFF;
  std::u32string out;
  std::size_t pos = 0;
  if (const auto delimiter = in.rfind('-'); delimiter != std::string_view::npos) {
    for (const char c : in.substr(0, delimiter)) out.push_back(static_cast<unsigned char>(c));
    pos = delimiter + 1;
  }
  const auto adapt = [](std::uint64_t delta, std::uint64_t points, bool first) {
    delta = first ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint64_t k = 0;
    for (; delta > ((base - tmin) * tmax) / 2; k += base) delta /= base - tmin;
    return k + (base - tmin + 1) * delta / (delta + skew);
  };
  std::uint64_t n = 128, bias = 72, i = 0;
  while (pos < in.size()) {
    const std::uint64_t old_i = i;
    std::uint64_t w = 1;
    for (std::uint64_t k = base;; k += base) {
      if (pos >= in.size()) return std::nullopt;
      const char c = in[pos++];
      std::uint64_t digit = 0;
      if (c >= 'a' && c <= 'z') digit = c - 'a';
      else if (c >= '0' && c <= '9') digit = c - '0' + 26;
      else return std::nullopt;
      i += digit * w;
      const std::uint64_t t = k <= bias ? tmin : (k >= bias + tmax ? tmax : k - bias);
      if (i > most * (out.size() + 1)) return std::nullopt;
      if (digit < t) break;
      w *= base - t;
      if (w > most * (out.size() + 1)) return std::nullopt;
    }
    bias = adapt(i - old_i, out.size() + 1, old_i == 0);
    n += i / (out.size() + 1);
    if (n > most) return std::nullopt;
    i %= out.size() + 1;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

// A label written in Punycode must stand for a name a browser would show: some letter outside ASCII, and
// no control character, surrogate or ASCII sign a host cannot hold. Else URL readers disagree on it (one
// refuses it, another passes it on as written), so no meeting service is reached that way.
bool sound_punycode(std::string_view label) {
  if (!label.starts_with("xn--")) return true;
  const auto decoded = punycode_decode(label.substr(4));
  if (!decoded || decoded->empty()) return false;
  bool wide = false;
  for (const char32_t c : *decoded) {
    if (c >= 0xa0) wide = true;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if ((c < 0xa0 && !plain) || (c >= 0xd800 && c <= 0xdfff)) return false;
  }
  return wide;
}

bool local_ipv4(const JoinLinkRule& rule, std::uint32_t address) {
  return std::ranges::any_of(rule.local_ranges,
                             [&](const auto& range) { return (address & range.mask) == range.base; });
}

// An address written in a hosts file that leads to this machine or a private network: the rule's IPv4
// ranges, and for IPv6 every address that is not global (loopback, unspecified, link-local, unique
// local, multicast) or that maps a local IPv4 address.
bool local_hosts_address(const JoinLinkRule& rule, std::string address) {
  address = address.substr(0, address.find('%'));  // a zone ("fe80::1%eth0")
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return local_ipv4(rule, ntohl(v4.s_addr));
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    const auto* b = v6.s6_addr;
    return local_ipv4(rule,
                      std::uint32_t{b[12]} << 24 | std::uint32_t{b[13]} << 16 | std::uint32_t{b[14]} << 8 | b[15]);
  }
  return IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_LINKLOCAL(&v6) ||
         IN6_IS_ADDR_SITELOCAL(&v6) || IN6_IS_ADDR_MULTICAST(&v6) || (v6.s6_addr[0] & 0xfe) == 0xfc;
}

// A name as hosts are compared: lower case, without a final dot.
std::string host_form(std::string_view name) {
  std::string out = lower(name);
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

// A host that looks like a number is an address to a browser (2130706433, 0x7f.1 and 0177.0.0.1 are
// all 127.0.0.1): only the plain dotted form is judged, any other numeric form is refused, and so are
// IPv6 literals, escapes and other letters, since no meeting service is reached that way. Nor is one
// reached through a single-label name or a name the hosts file gives this machine.
bool public_host(const JoinLinkRule& rule, std::string_view authority, std::span<const std::string> own_names) {
  if (authority.find_first_of("@%[]") != std::string_view::npos) return false;
  const auto port_at = authority.rfind(':');
  if (port_at != std::string_view::npos) {
    const auto port = authority.substr(port_at + 1);
    if (port.find_first_not_of("0123456789") != std::string_view::npos) return false;
    authority = authority.substr(0, port_at);
  }
  const std::string host = host_form(authority);
  if (!plain_host(host) || static_cast<std::size_t>(std::ranges::count(host, '.')) + 1 < rule.host_labels_at_least)
    return false;
  for (const auto& name : rule.local_names)
    if (host == name || host.ends_with("." + name)) return false;
  for (std::size_t start = 0; start <= host.size();) {
    const auto end = std::min(host.find('.', start), host.size());
    if (!sound_punycode(std::string_view(host).substr(start, end - start))) return false;
    start = end + 1;
  }
  if (std::ranges::find(own_names, host) != own_names.end()) return false;
  const auto dot = host.rfind('.');
  const std::string_view last =
      dot == std::string::npos ? std::string_view(host) : std::string_view(host).substr(dot + 1);
  if (!all_digits(last) && !last.starts_with("0x")) return true;
  const auto address = ipv4_address(host);
  return address && !local_ipv4(rule, *address);
}

}  // namespace

std::vector<std::string> machine_names(const JoinLinkRule& rule, std::string_view hosts_text,
                                       std::string_view host_name) {
  std::vector<std::string> names;
  const std::string own = host_form(host_name);
  if (!own.empty()) names.push_back(own);
  std::istringstream lines{std::string(hosts_text)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string address;
    if (!(words >> address)) continue;
    std::vector<std::string> line_names;
    for (std::string name; words >> name;) line_names.push_back(host_form(name));
    const bool own_line = !own.empty() && std::ranges::find(line_names, own) != line_names.end();
    // Names may repeat: a blocking list of many thousand lines is not worth sorting for one look-up.
    if (own_line || local_hosts_address(rule, address)) std::ranges::move(line_names, std::back_inserter(names));
  }
  return names;
}

std::vector<std::string> distinct_machine_names(const JoinLinkRule& rule) {
  auto names = current_machine_names(rule);
  std::ranges::sort(names);
  const auto repeated = std::ranges::unique(names);
  names.erase(repeated.begin(), repeated.end());
  return names;
}

std::vector<std::string> current_machine_names(const JoinLinkRule& rule) {
  std::string hosts;
  if (std::ifstream file{rule.hosts_file}; file) {
    std::ostringstream text;
    text << file.rdbuf();
    hosts = std::move(text).str();
  }
  std::array<char, 256> host_name{};
  if (gethostname(host_name.data(), host_name.size() - 1) != 0) host_name[0] = '\0';
  return machine_names(rule, hosts, host_name.data());
}

bool joinable_link(const JoinLinkRule& rule, std::string_view text, std::span<const std::string> own_names) {
  const bool odd_character = std::ranges::any_of(text, [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7f || c == '\\';
  });
  // Text that is not UTF-8 (a lone surrogate written as bytes) is read one way by one reader and another by the next.
  if (odd_character || !is_valid_utf8(text) || !parse_url(text)) return false;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string scheme = lower(text.substr(0, colon));
  if (std::ranges::find(rule.schemes, scheme) == rule.schemes.end()) return false;
  const auto rest = text.substr(colon + 1);
  // A web link without "//" still has a host to a browser ("https:127.0.0.1/x").
  if (!rest.starts_with("//")) return scheme != "https";
  const auto after = rest.substr(2);
  return public_host(rule, after.substr(0, after.find_first_of("/?#")), own_names);
}

}  // namespace norvu
