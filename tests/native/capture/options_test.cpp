/*
 * Gives read_capture_options one object it must accept and a table of values it must refuse,
 * comparing the full error text of each. Several refused values are the accepted object with a
 * single change, which ties the error to that change.
 */
#include <gtest/gtest.h>

#include "capture/recording.h"

namespace norvu {
namespace {

TEST(CaptureOptions, ReadsTheFourFieldsStrictly) {
  // The `extra` key shows that unknown fields are ignored, and the empty languageHints that an
  // empty list is a valid value.
  const Json ok = {{"serverUrl", "https://norvu.test/"}, {"keyterms", {"a", "b"}}, {"language", "multi"},
                   {"languageHints", Json::array()}, {"extra", {{"anything", 1}}}};
  auto options = read_capture_options(ok);
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_EQ(options->server_url, "https://norvu.test/");
  EXPECT_EQ(options->keyterms, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(options->language, "multi");
  EXPECT_TRUE(options->language_hints.empty());

  const auto without = [&](const char* key) {
    Json v = ok;
    v.erase(key);
    return v;
  };
  const auto with = [&](const char* key, Json value) {
    Json v = ok;
    v[key] = std::move(value);
    return v;
  };
  // Field names are matched by case: `serverURL` does not stand in for `serverUrl`.
  Json renamed = without("serverUrl");
  renamed["serverURL"] = "https://norvu.test";
  // An object without any field is reported by `serverUrl` alone. A bad list item is reported by
  // itself, so {"en", 5} names the integer 5 and not the list.
  const std::vector<std::pair<Json, std::string>> refused = {
      {renamed, "missing field `serverUrl`"},
      {without("language"), "missing field `language`"},
      {Json::object(), "missing field `serverUrl`"},
      {with("serverUrl", nullptr), "invalid type: null, expected a string"},
      {with("keyterms", "a"), "invalid type: string \"a\", expected a sequence"},
      {with("languageHints", {"en", 5}), "invalid type: integer `5`, expected a string"},
      {"https://norvu.test", "invalid type: string \"https://norvu.test\", expected struct Options"},
      {nullptr, "invalid type: null, expected struct Options"},
      {7, "invalid type: integer `7`, expected struct Options"},
  };
  for (const auto& [value, reason] : refused) {
    auto read = read_capture_options(value);
    ASSERT_FALSE(read.has_value()) << value.dump();
    EXPECT_EQ(read.error(), reason) << value.dump();
  }
}

}  // namespace
}  // namespace norvu
