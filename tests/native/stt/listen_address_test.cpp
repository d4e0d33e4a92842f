/*
 * Checks the three pure steps that come before a speech connection: splitting the service's base
 * URL into its parts, building the request target from those parts and a session's settings, and
 * judging whether a string may be used as a header value. Targets are compared as whole strings,
 * so the order of the query parameters is pinned along with their values.
 */
#include <gtest/gtest.h>

#include "stt/listen_address.h"

namespace norvu {
namespace {

const std::string kFixed =
    "/v1/listen?model=nova-3&interim_results=true&smart_format=true&punctuate=true&encoding=linear16"
    "&sample_rate=16000&channels=1&language=";
const std::string kAfterLanguage = "&endpointing=300&mip_opt_out=true";

std::vector<std::string> numbered(const std::string& prefix, int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// Joins the values without encoding them, so it suits only values that form encoding leaves alone,
// such as h1 or t50.
std::string joined(const std::string& key, const std::vector<std::string>& values) {
  std::string out;
  for (const auto& v : values) out += "&" + key + "=" + v;
  return out;
}

TEST(ListenAddress, QueryByLanguage) {
  const SpeechBase base = *parse_speech_base("wss://speech.example");
  const auto hints = numbered("h", 5);
  const auto terms = numbered("t", 60);
  struct Case {
    std::string language;
    std::string tail;
  };
  // Of 5 hints multi sends the first 3, and of 60 terms en sends the first 50. The match is exact:
  // EN, en-US and MULTI get neither list.
  const std::vector<Case> cases = {
      {"multi", joined("language_hint", {"h1", "h2", "h3"})},
      {"en", joined("keyterm", std::vector<std::string>(terms.begin(), terms.begin() + 50))},
      {"de", ""},
      {"EN", ""},
      {"en-US", ""},
      {"MULTI", ""},
  };
  for (const auto& c : cases) {
    const SessionConfig config{"", "", terms, c.language, hints};
    EXPECT_EQ(listen_target(base, config), kFixed + form_encode(c.language) + kAfterLanguage + c.tail) << c.language;
  }
}

TEST(ListenAddress, FormEncodesKeysAndValues) {
  const SpeechBase base = *parse_speech_base("wss://speech.example/");
  // A space becomes a plus, each UTF-8 byte of the accented letter is escaped by itself, and the
  // empty term still yields a bare keyterm=.
  const SessionConfig config{"", "", {"New York", "Q&A", "", "caf\xc3\xa9", "a*-._~+/="}, "en", {}};
  EXPECT_EQ(listen_target(base, config),
            kFixed + "en" + kAfterLanguage + "&keyterm=New+York&keyterm=Q%26A&keyterm=&keyterm=caf%C3%A9" +
                "&keyterm=a*-._%7E%2B%2F%3D");
}

TEST(ListenAddress, ParsesServiceBase) {
  struct Case {
    std::string text;
    bool tls;
    std::string host, port, prefix, host_header;
  };
  // The scheme's own port is left out of host_header even when the URL spells it out, as with ws
  // and 80. Brackets around an IPv6 address stay in the header but not in host, and trailing
  // slashes are dropped from the prefix.
  const std::vector<Case> ok = {
      {"wss://speech.example", true, "speech.example", "443", "", "speech.example"},
      {"wss://127.0.0.1:8443/", true, "127.0.0.1", "8443", "", "127.0.0.1:8443"},
      {"ws://localhost:80/base//", false, "localhost", "80", "/base", "localhost"},
      {"wss://[::1]:9000", true, "::1", "9000", "", "[::1]:9000"},
  };
  for (const auto& c : ok) {
    auto base = parse_speech_base(c.text);
    ASSERT_TRUE(base.has_value()) << c.text;
    EXPECT_EQ(base->tls, c.tls) << c.text;
    EXPECT_EQ(base->host, c.host) << c.text;
    EXPECT_EQ(base->port, c.port) << c.text;
    EXPECT_EQ(base->path_prefix, c.prefix) << c.text;
    EXPECT_EQ(base->host_header, c.host_header) << c.text;
  }
  for (const char* bad : {"", "https://speech.example", "wss://", "wss://user@host", "wss://host:0", "wss://host:99999",
                          "wss://host:x", "wss://host/?q=1", "wss://ho st"}) {
    EXPECT_FALSE(parse_speech_base(bad).has_value()) << bad;
  }
}

TEST(ListenAddress, HeaderValuesNeverCarryControlBytes) {
  EXPECT_TRUE(is_header_value("Bearer abc.DEF-123\t~"));
  EXPECT_TRUE(is_header_value("Bearer caf\xc3\xa9"));
  for (const char* bad : {"Bearer a\r\nX-Evil: 1", "Bearer a\n", "Bearer \x01", "Bearer \x7f"})
    EXPECT_FALSE(is_header_value(bad)) << bad;
  // The explicit length of 10 carries the zero byte into the string; built from the literal alone
  // it would end at "Bearer a".
  EXPECT_FALSE(is_header_value(std::string("Bearer a\0b", 10)));
}

}  // namespace
}  // namespace norvu
