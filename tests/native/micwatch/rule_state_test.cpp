/*
 * Checks how names are lower-cased and how RuleState keeps the ignored ones. replace() lower-cases
 * its names and swaps the whole set, with_ignored() hands that set to a callback, and ignores()
 * compares a name exactly as given. The last test runs replace() on one thread against
 * with_ignored() on another, to show that a reader does not meet a half-built set.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "micwatch/rule_state.h"

namespace norvu::testing {
namespace {

TEST(LowerCaseName, UsesTheFullLocaleIndependentMapping) {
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
  // "Zoom" and "ZOOM" fold into one entry, while the spaces around " Webex " are kept.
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
  std::jthread writer([&](std::stop_token stop) {
    // Even rounds write one name and odd rounds two, so the very first write already differs from
    // the starting set.
    for (int i = 0; !stop.stop_requested(); ++i) rules.replace(i % 2 ? std::vector<std::string>{"Zoom", "Teams"}
                                                                      : std::vector<std::string>{"Slack huddle"});
  });
  for (int i = 0; i < 20000; ++i) {
    rules.with_ignored([](const auto& set) {
      const bool old_set = set.size() == 2 && set.contains("zoom") && set.contains("teams");
      const bool new_set = set.size() == 1 && set.contains("slack huddle");
      ASSERT_TRUE(old_set || new_set);
    });
  }
}

}  // namespace
}  // namespace norvu::testing
