#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/utf8_stream.h"

namespace norvu::http {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct Case {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> out;  // what each feed gives, then what finish gives
};

TEST(Utf8Stream, SendsWholeCharactersAndReplacesWhatCanNeverBeOne) {
  const std::vector<Case> cases = {
      {"é split between its bytes", {"h\xC3", "\xA9llo"}, {"h", "\xC3\xA9llo", ""}},
      {"four-byte character in three pieces", {"\xF0\x9F", "\x98", "\x80!"}, {"", "", "\xF0\x9F\x98\x80!", ""}},
      {"body ends inside a character", {"he\xC3"}, {"he", R}},
      {"invalid byte does not hold the rest back", {"abc\xFF" "def", "ghi"}, {"abc" + R + "def", "ghi", ""}},
      {"stray continuation byte", {"a\x80" "b"}, {"a" + R + "b", ""}},
      {"overlong two-byte form", {"\xC0\x80"}, {R + R, ""}},
      {"encoded surrogate", {"\xED\xA0\x80"}, {R + R + R, ""}},
      {"beyond U+10FFFF", {"\xF4\x90\x80\x80"}, {R + R + R + R, ""}},
      {"started character broken by the next piece", {"x\xE2\x82", "y"}, {"x", R + "y", ""}},
      {"truncated three-byte lead at the end", {"\xE2\x82"}, {"", R}},
  };
  for (const auto& c : cases) {
    Utf8Stream stream;
    std::vector<std::string> got;
    for (const auto& piece : c.pieces) got.push_back(stream.feed(piece));
    got.push_back(stream.finish());
    EXPECT_EQ(got, c.out) << c.name;
  }
}

}  // namespace
}  // namespace norvu::http
