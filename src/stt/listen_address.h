#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "stt/session_config.h"

namespace norvu {

// Where the speech service listens: "wss://host[:port][/prefix]" (or "ws://" for a local test service).
struct SpeechBase {
  bool tls = true;
  std::string host;  // as written, without brackets for IPv6
  std::string port;  // decimal; the scheme's default when none is written
  std::string path_prefix;  // "" or "/something", never ending in "/"
  std::string host_header;  // host, plus ":port" when it is not the scheme's default
};

std::expected<SpeechBase, std::string> parse_speech_base(std::string_view base);

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space becomes "+", every other byte
// becomes "%XX".
std::string form_encode(std::string_view text);

// "/v1/listen?..." with the fixed parameters, the session's language and its hints (for "multi") or key
// terms (for "en").
std::string listen_target(const SpeechBase& base, const SessionConfig& config);

// True when the text may be sent as a header value: no control byte other than tab, no DEL. Anything else
// could end the header early and smuggle lines onto the wire.
bool is_header_value(std::string_view text);

}  // namespace norvu
