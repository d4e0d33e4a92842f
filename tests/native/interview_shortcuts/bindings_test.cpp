/*
 * Follows interview shortcuts from text to registered keys. parse_accelerator turns a spelling
 * into a HotKey, parse_bindings reads the action and key pairs from JSON, and
 * apply_interview_shortcuts registers them through a HotKeyFacility. A fake facility stands in for
 * the system, and the map returned by one call is handed to the next so that the old keys can be
 * released.
 */
#include <gtest/gtest.h>

#include <set>

#include "interview_shortcuts/interview_bindings.h"

namespace norvu {
namespace {

TEST(Accelerator, ReadsSpellingsToTheSameHotKeyAndRefusesMalformedText) {
  const HotKey ctrl_alt_shift_a = make_hotkey(kModCtrl | kModAlt | kModShift, 19);
  struct Case {
    const char* text;
    std::optional<HotKey> want;
  };
  // Letter case and spaces around the plus signs do not matter, and a key without modifiers is
  // accepted. Modifiers must come before one single key, so "KeyA+Ctrl" and "KeyA+KeyB" are
  // refused, as is the empty part in "Ctrl++KeyA". In the two rows with literal numbers the third
  // is the first times 65536 plus the second: 9 * 65536 + 20 = 589844.
  for (const Case& c : std::vector<Case>{
           {"Ctrl+Alt+Shift+KeyA", ctrl_alt_shift_a},
           {"shift + ALT+control+keya", ctrl_alt_shift_a},
           {"CmdOrCtrl+Option+Shift+KeyA", ctrl_alt_shift_a},
           {"Ctrl+Space", make_hotkey(kModCtrl, 62)},
           {"Super+F12", make_hotkey(kModSuper, 126)},
           {"KeyA", make_hotkey(0, 19)},
           {"Ctrl+Shift+Backslash", HotKey{0x208, 1, 34078721}},
           {"Ctrl+Alt+KeyB", HotKey{0x9, 20, 589844}},
           {"Ctrl+Alt", std::nullopt},
           {"Ctrl+Banana", std::nullopt},
           {"KeyA+KeyB", std::nullopt},
           {"KeyA+Ctrl", std::nullopt},
           {"Ctrl++KeyA", std::nullopt},
           {"", std::nullopt},
           {" ", std::nullopt},
       }) {
    SCOPED_TRACE(c.text);
    auto key = parse_accelerator(c.text);
    if (c.want) {
      // Must be an ASSERT: the next line dereferences the result, which holds no value on failure.
      ASSERT_TRUE(key) << key.error();
      EXPECT_EQ(*key, *c.want);
    } else {
      EXPECT_FALSE(key);
    }
  }
}

TEST(Bindings, ObjectAndPairFormsAndTheInvalidShapes) {
  // Unknown members such as "extra" are ignored, and a null key and an absent key both come out as
  // no key.
  auto ok = parse_bindings(Json::parse(R"([{"action":"interviewSolve","key":"Ctrl+Enter","extra":1},
                                          ["interviewRedo", null], {"action":"interviewLength"}])"));
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_EQ(ok->size(), 3u);
  EXPECT_EQ((*ok)[0].key, "Ctrl+Enter");
  EXPECT_EQ((*ok)[1].action, "interviewRedo");
  EXPECT_FALSE((*ok)[1].key);
  EXPECT_FALSE((*ok)[2].key);

  // The outer value must be an array, the action a string, the key a string when given, and a pair
  // exactly two long.
  for (const char* bad : {R"({"action":"x"})", R"([{"key":"KeyA"}])", R"([{"action":5}])", R"([{"action":"x","key":3}])",
                          R"([["x"]])", R"([["x","KeyA","more"]])", R"([7])", R"(["x"])"})
    EXPECT_FALSE(parse_bindings(Json::parse(bad))) << bad;
}

// Registers whatever is not taken; remembers what is held.
class FakeFacility final : public HotKeyFacility {
 public:
  std::set<HotKey> taken;
  std::set<HotKey> held;
  std::expected<void, std::string> register_hotkey(const HotKey& key) override {
    // Refusing a held key as well makes a second action on the same combination fail.
    if (taken.contains(key) || held.contains(key)) return std::unexpected("taken");
    held.insert(key);
    return {};
  }
  void unregister_hotkey(const HotKey& key) override { held.erase(key); }
};

TEST(ApplyShortcuts, RegistersInOrderAndNamesWhatCouldNotBeTaken) {
  FakeFacility facility;
  const HotKey ctrl_space = make_hotkey(kModCtrl, 62);
  facility.taken.insert(ctrl_space);  // a default shortcut
  const std::vector<Binding> bindings = {
      {"interviewRedo", "Ctrl+Alt+Shift+KeyR"},
      {"toggleInterview", "Ctrl+Alt+Shift+KeyA"},
      {"interviewScreen", "shift+alt+ctrl+keya"},  // same hot key as the one before
      {"interviewSolve", "Ctrl+Space"},            // held by the program's defaults
      {"suggest", "Ctrl+Alt+Shift+KeyZ"},          // not an interview action
      {"ToggleInterview", "Ctrl+Alt+Shift+KeyY"},  // letter case counts
      {"interviewLength", std::nullopt},
      {"interviewMoreSolid", "KeyA+KeyB"},
      {"interviewMoreSolid", "Ctrl++KeyA"},
      {"interviewMoreTransparent", "Ctrl+Alt+Shift+Minus"},
      {"interviewMoreTransparent", "Ctrl+Alt+Shift+Equal"},
  };
  // Of the eleven bindings four register and four fail. The other three, two unknown action names
  // and one without a key, are passed over without being reported.
  const AppliedShortcuts first = apply_interview_shortcuts(facility, {}, bindings);
  EXPECT_EQ(first.failed, (std::vector<std::string>{"interviewScreen", "interviewSolve", "interviewMoreSolid",
                                                    "interviewMoreSolid"}));
  EXPECT_EQ(first.registered.size(), 4u);
  EXPECT_EQ(first.registered.at(*parse_accelerator("Ctrl+Alt+Shift+KeyA")), "toggleInterview");
  // The map is keyed by hot key, so one action may hold several keys, here Minus and Equal.
  EXPECT_EQ(first.registered.at(*parse_accelerator("Ctrl+Alt+Shift+Equal")), "interviewMoreTransparent");
  EXPECT_EQ(facility.held.size(), 4u);

  // The same list again releases and takes the same keys with the same answer.
  const AppliedShortcuts second = apply_interview_shortcuts(facility, first.registered, bindings);
  // Had the four old keys not been released first, the fake would refuse them as held and they
  // would show up here.
  EXPECT_EQ(second.failed, first.failed);
  EXPECT_EQ(second.registered, first.registered);

  // An empty list is how everything is released.
  const AppliedShortcuts cleared = apply_interview_shortcuts(facility, second.registered, {});
  EXPECT_TRUE(cleared.failed.empty());
  EXPECT_TRUE(cleared.registered.empty());
  EXPECT_TRUE(facility.held.empty());
}

}  // namespace
}  // namespace norvu
