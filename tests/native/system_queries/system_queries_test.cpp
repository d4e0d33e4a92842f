/*
 * Checks four separate pieces against fixed expectations: the lower-casing of names, the set of
 * ignored names shared between threads, the answer drawn from microphone consent values, and the
 * app config report. The rule tests build on the lower-casing, since names are stored lowered but
 * looked up exactly as given. The config test changes environment variables of the whole process.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>

#include "micwatch/rule_state.h"
#include "shell/config_commands.h"

namespace norvu::testing {
namespace {

TEST(LowerCaseName, UsesTheFullLocaleIndependentMapping) {
  // A byte-wise mapping would fail here: İ takes two bytes and its result three, and the form of a
  // lower-case sigma depends on its place in the word.
  const std::pair<std::string, std::string> cases[] = {
      {"Zoom", "zoom"},
      {"Slack huddle", "slack huddle"},
      {"GoTo Meeting", "goto meeting"},
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                  // İ grows into i + combining dot
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},  // ΣΑΣ: a word-final sigma is ς
      {"\xC3\x89\xC3\x96", "\xC3\xA9\xC3\xB6"},                  // ÉÖ
      {"", ""},
  };
  for (const auto& [name, lower] : cases) EXPECT_EQ(lower_case_name(name), lower) << name;
}

TEST(RuleState, ReplaceSwapsTheWholeSet) {
  RuleState rules;
  // Four names make three entries, since "Zoom" and "ZOOM" fall together. The spaces around "
  // Webex " are kept.
  rules.replace({"Zoom", "ZOOM", "Teams", " Webex "});
  rules.with_ignored([](const auto& set) {
    EXPECT_EQ(set, (std::set<std::string, std::less<>>{"zoom", "teams", " webex "}));
  });
  EXPECT_TRUE(rules.ignores("zoom"));
  EXPECT_FALSE(rules.ignores("Zoom"));  // callers look names up lower-cased

  rules.replace({});
  EXPECT_FALSE(rules.ignores("zoom"));
}

TEST(RuleState, ReadersSeeEitherTheOldOrTheNewSet) {
  RuleState rules;
  rules.replace({"Zoom", "Teams"});
  // Even rounds store one name, odd rounds two. The jthread is declared after rules, so it is
  // stopped and joined before rules is destroyed.
  std::jthread writer([&](std::stop_token stop) {
    for (int i = 0; !stop.stop_requested(); ++i) rules.replace(i % 2 ? std::vector<std::string>{"Zoom", "Teams"}
                                                                      : std::vector<std::string>{"Slack huddle"});
  });
  for (int i = 0; i < 20000; ++i) {
    rules.with_ignored([](const auto& set) {
      // The size is tested too, so a mix such as "zoom" with "slack huddle" matches neither set.
      const bool old_set = set.size() == 2 && set.contains("zoom") && set.contains("teams");
      const bool new_set = set.size() == 1 && set.contains("slack huddle");
      ASSERT_TRUE(old_set || new_set);
    });
  }
}

TEST(MicrophonePermission, DenyWinsAndAllowNeedsBothUserValues) {
  using V = std::optional<std::string>;
  // A "Deny" in the second or third value decides, even against two "Allow" values. "allowed"
  // needs the first two to be "Allow" in that exact letter case, while the third may be absent.
  const std::pair<MicrophoneConsent, std::string> cases[] = {
      {{V("Allow"), V("Allow"), V("Deny")}, "denied"},
      {{V("Allow"), V("Allow"), std::nullopt}, "allowed"},
      {{V("Allow"), V("Allow"), V("Allow")}, "allowed"},
      {{V("Allow"), std::nullopt, std::nullopt}, "unknown"},
      {{std::nullopt, std::nullopt, std::nullopt}, "unknown"},
      {{V("allow"), V("Allow"), std::nullopt}, "unknown"},
      {{std::nullopt, V("Deny"), std::nullopt}, "denied"},
  };
  for (const auto& [consent, answer] : cases) EXPECT_EQ(microphone_permission(consent), answer);
}

TEST(AppConfig, ReportsVersionServerAndDataFolder) {
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  ::unsetenv("NORVU_SERVER_URL");
  EXPECT_EQ(app_config_info("0.1.17"),
            (nlohmann::json{{"version", "0.1.17"}, {"serverUrl", nullptr}, {"dataDir", "/srv/data/Norvu"}}));

  // An empty value and one that is not valid UTF-8 (the byte FF never occurs in it) are reported
  // as null; spaces around a URL are kept.
  const std::pair<const char*, nlohmann::json> urls[] = {
      {"", nullptr}, {" http://127.0.0.1:8 ", " http://127.0.0.1:8 "}, {"http://x\xFF", nullptr}};
  for (const auto& [set, reported] : urls) {
    ::setenv("NORVU_SERVER_URL", set, 1);
    EXPECT_EQ(app_config_info("0.1.17")["serverUrl"], reported) << set;
  }
  ::unsetenv("NORVU_SERVER_URL");
}

}  // namespace
}  // namespace norvu::testing
