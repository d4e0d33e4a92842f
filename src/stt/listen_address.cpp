/*
 * Splits a speech service address into the parts a connection needs and builds the request target
 * for a session. parse_speech_base yields host, port, host header and path prefix; listen_target
 * appends the endpoint and a form-encoded query to that prefix. is_header_value is a separate
 * check on text meant for an HTTP header.
 */
#include "stt/listen_address.h"

#include <algorithm>
#include <array>
#include <utility>

namespace norvu {

namespace {

constexpr std::size_t kMaxLanguageHints = 3;
constexpr std::size_t kMaxKeyterms = 50;

bool is_port(std::string_view text) {
  // Length and digits are tested first, so stoul can neither throw nor overflow. 65535 passes; 0
  // and 65536 do not.
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         std::stoul(std::string(text)) <= 65535 && std::stoul(std::string(text)) > 0;
}

}  // namespace

std::expected<SpeechBase, std::string> parse_speech_base(std::string_view base) {
  const auto invalid = [&] { return std::unexpected("invalid speech service address: " + std::string(base)); };
  SpeechBase out;
  std::string_view rest;
  if (base.starts_with("wss://")) {
    rest = base.substr(6);
  } else if (base.starts_with("ws://")) {
    out.tls = false;
    rest = base.substr(5);
  } else {
    return invalid();
  }
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return invalid();
  // listen_target adds its own query after the path, so the base may not bring one.
  if (path.find_first_of("?#") != std::string_view::npos) return invalid();

  std::string_view host = authority;
  std::string_view port;
  // An IPv6 address contains colons itself, so the port is looked for only after the bracket:
  // "[::1]:8080" gives host "::1" and port "8080".
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return invalid();
    host = authority.substr(1, close - 1);
    const auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return invalid();
      port = after.substr(1);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  // An empty port, as in "host:", is accepted and later becomes the default.
  if (host.empty() || (!port.empty() && !is_port(port))) return invalid();
  if (std::any_of(host.begin(), host.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F || c == '/' || c == '\\';
      }))
    return invalid();

  out.host = std::string(host);
  const std::string default_port = out.tls ? "443" : "80";
  out.port = port.empty() ? default_port : std::string(port);
  // An IPv6 host gets its brackets back, so its colons cannot be confused with the one before the
  // port.
  const std::string shown_host = host.find(':') != std::string_view::npos ? "[" + out.host + "]" : out.host;
  // For wss, port 443 is left out of the header, while 8443 gives "host:8443".
  out.host_header = out.port == default_port ? shown_host : shown_host + ":" + out.port;
  while (path.ends_with('/')) path.remove_suffix(1);
  // Without its trailing slashes "/api/" becomes "/api", and the target starts "/api/v1/listen"
  // with no doubled slash.
  out.path_prefix = std::string(path);
  return out;
}

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) {
      out += c;
    } else if (c == '*' || c == '-' || c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      // Encodes byte by byte: "&" is 0x26 and becomes "%26", and a two-byte UTF-8 character
      // becomes two such groups.
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

std::string listen_target(const SpeechBase& base, const SessionConfig& config) {
  // The values are views into config, so they must be encoded before config goes away.
  std::vector<std::pair<std::string_view, std::string_view>> query = {
      {"model", "nova-3"},        {"interim_results", "true"}, {"smart_format", "true"},
      {"punctuate", "true"},      {"encoding", "linear16"},    {"sample_rate", "16000"},
      {"channels", "1"},          {"language", config.language}, {"endpointing", "300"},
      {"mip_opt_out", "true"},
  };
  // Hints go only with "multi" and key terms only with "en"; entries past the limit are dropped
  // from the end.
  if (config.language == "multi") {
    const auto n = std::min(config.language_hints.size(), kMaxLanguageHints);
    for (std::size_t i = 0; i < n; ++i) query.emplace_back("language_hint", config.language_hints[i]);
  } else if (config.language == "en") {
    const auto n = std::min(config.keyterms.size(), kMaxKeyterms);
    for (std::size_t i = 0; i < n; ++i) query.emplace_back("keyterm", config.keyterms[i]);
  }
  std::string target = base.path_prefix + "/v1/listen";
  char separator = '?';
  for (const auto& [key, value] : query) {
    target += separator;
    target += form_encode(key);
    target += '=';
    target += form_encode(value);
    separator = '&';
  }
  return target;
}

bool is_header_value(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char ch) {
    // Without the cast, bytes from 0x80 up could be negative and be refused as control characters.
    // Line breaks are refused because they would end the header early.
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7F;
  });
}

}  // namespace norvu
