/*
 * Feeds JSON texts to parse_manifest and checks either the fields it returns or the error it
 * gives. One test covers the two accepted shapes, a `platforms` table and a single package at the
 * top level; the other walks a table of refused bodies. The expectations name `linux-x86_64`, so
 * they hold only where that is the platform being looked up.
 */
#include <gtest/gtest.h>

#include "updater/manifest.h"

namespace norvu {
namespace {

TEST(Manifest, ReadsThePlatformEntryOrTheTopLevelPackage) {
  auto nested = parse_manifest(R"({"version":"0.2.0","notes":"Faster","pub_date":"2024-01-01T00:00:00Z",
    "platforms":{"windows-x86_64":{"url":"https://x/w","signature":"w"},"linux-x86_64":{"url":"https://x/l","signature":"s"}}})");
  ASSERT_TRUE(nested) << nested.error();
  EXPECT_EQ(nested->version, "0.2.0");
  EXPECT_EQ(nested->notes, "Faster");
  EXPECT_EQ(nested->url, "https://x/l");
  EXPECT_EQ(nested->signature, "s");

  // Without `platforms` the top-level `url` and `signature` are taken. Absent `notes` must come
  // back as nullopt, not as an empty string.
  auto flat = parse_manifest(R"({"version":"1.0.0-beta.1","url":"http://127.0.0.1/p","signature":"s"})");
  ASSERT_TRUE(flat) << flat.error();
  EXPECT_EQ(flat->notes, std::nullopt);
  EXPECT_EQ(flat->url, "http://127.0.0.1/p");
}

TEST(Manifest, RefusesUnreadableManifests) {
  struct Case {
    const char* body;
    // Null where only the refusal is checked and the wording is left open.
    const char* error;
  } cases[] = {
      {"{not json", "the update manifest is not a JSON object"},
      {"[1]", "the update manifest is not a JSON object"},
      {R"({"url":"https://x","signature":"s"})", "the update manifest has no `version`"},
      {R"({"version":"v1","url":"https://x","signature":"s"})", nullptr},
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://x","signature":"s"}}})",
       "the update manifest has no package for the platform `linux-x86_64`"},
      {R"({"version":"1.0.0"})", "the update manifest has no package for the platform `linux-x86_64`"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://x"}}})",
       "the update manifest has no `signature` for the platform `linux-x86_64`"},
      {R"({"version":"1.0.0","notes":7,"url":"https://x","signature":"s"})", "the update manifest's `notes` is not a string"},
      {R"({"version":"1.0.0","url":"file:///etc/passwd","signature":"s"})", nullptr},
  };
  for (const auto& c : cases) {
    auto parsed = parse_manifest(c.body);
    // ASSERT, not EXPECT: error() below may be read only when parsing failed.
    ASSERT_FALSE(parsed) << c.body;
    if (c.error) {
      EXPECT_EQ(parsed.error(), c.error) << c.body;
    }
  }
}

}  // namespace
}  // namespace norvu
