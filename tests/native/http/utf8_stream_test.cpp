#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "http/utf8_stream.h"
#include "text/utf8.h"

namespace norvu::http {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct Case {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> out;  // what each feed gives, then what finish gives
};

// What a file must be to be read as text: well-formed UTF-8 only, at every length and position.
TEST(Utf8Check, AcceptsWellFormedTextOnly) {
  const std::string long_text(100000, 'a');
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true},
      {long_text + "\xC3\xA9", true},
      {long_text + "\xC3", false},          // ends inside a character
      {"a\x80" "b", false},                 // stray continuation byte
      {"\xC0\x80", false},                 // overlong
      {"\xE0\x9F\xBF", false},            // overlong three-byte form
      {"\xED\xA0\x80", false},            // encoded surrogate
      {"\xF4\x90\x80\x80", false},       // beyond U+10FFFF
      {"\xFF", false},
      {long_text + "\xFE" + long_text, false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << text.size();
}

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
    for (const char* road : {"fed", "taken", "copied"}) {
      Utf8Stream stream;
      std::vector<std::string> got;
      for (const auto& piece : c.pieces) {
        const std::string_view how = road;
        got.push_back(how == "fed" ? stream.feed(piece) : how == "taken" ? stream.take(piece) : stream.take_copy(piece));
      }
      got.push_back(stream.finish());
      EXPECT_EQ(got, c.out) << c.name << " (" << road << ")";
    }
  }
}

// Taking a piece over, or a copy of it, answers what feeding a view of it answers, whatever the
// bytes and wherever the pieces are cut: mostly text, with some broken and cut characters.
TEST(Utf8Stream, TakingAPieceAnswersWhatFeedingItDoes) {
  const std::vector<std::string> parts = {"plain ascii text ", "h\xC3\xA9llo ", "\xF0\x9F\x98\x80", "\xE2\x82\xAC",
                                          "\xFF", "\x80", "\xC0\x80", "\xED\xA0\x80", "\xE2\x82"};
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    std::string body;
    while (body.size() < 400) body += parts[random() % (random() % 4 == 0 ? parts.size() : 4)];
    Utf8Stream fed, taken, copied;
    std::string from_feed, from_take, from_copy;
    for (std::size_t at = 0; at < body.size();) {
      const std::size_t size = 1 + random() % 40;
      const std::string piece = body.substr(at, size);
      from_feed += fed.feed(piece) + "|";
      from_take += taken.take(piece) + "|";
      from_copy += copied.take_copy(piece) + "|";
      at += size;
    }
    const std::string expected = from_feed + fed.finish();
    EXPECT_EQ(from_take + taken.finish(), expected) << "round " << round;
    EXPECT_EQ(from_copy + copied.finish(), expected) << "round " << round;
  }
}

}  // namespace
}  // namespace norvu::http
