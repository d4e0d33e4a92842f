/*
 * Runs a table of raw text frames through parse_transcript_message and compares each answer with
 * the expected kind and text, or with no update at all. Accepted frames come first in the table,
 * refused ones after them. Two helpers supply the usual JSON around a row, so that the row shows
 * mainly the part that varies.
 */
#include <gtest/gtest.h>

#include "stt/transcript_message.h"

namespace norvu {
namespace {

// In update, nullopt means the frame must be refused, which is not the same as an update with
// empty text.
struct FrameCase {
  const char* name;
  std::string frame;
  std::optional<std::pair<std::string, std::string>> update;  // kind, text
};

// The argument is a member list without outer braces: results(R"("channel":null)") gives
// {"type":"Results","channel":null}.
std::string results(const std::string& inside) { return R"({"type":"Results",)" + inside + "}"; }
// Has neither outer braces nor a trailing comma, so a row can append further members that start
// with a comma.
const std::string kAlt = R"("channel":{"alternatives":[{"transcript":"hello there"}]})";

TEST(TranscriptMessage, ReadsOnlyWellFormedResults) {
  using U = std::pair<std::string, std::string>;
  const std::vector<FrameCase> cases = {
      {"final result", results(kAlt + R"(,"is_final":true)"), U{"final", "hello there"}},
      {"is_final false", results(kAlt + R"(,"is_final":false)"), U{"volatile", "hello there"}},
      {"is_final absent", results(kAlt), U{"volatile", "hello there"}},
      {"is_final null", results(kAlt + R"(,"is_final":null)"), U{"volatile", "hello there"}},
      {"empty transcript is still an update",
       results(R"("channel":{"alternatives":[{"transcript":""}]},"is_final":true)"), U{"final", ""}},
      {"text kept as is", results(R"("channel":{"alternatives":[{"transcript":"  a\u00e9 "}]})"),
       U{"volatile", "  a\xc3\xa9 "}},
      {"first alternative wins", results(R"("channel":{"alternatives":[{"transcript":"one"},{"transcript":"two"}]})"),
       U{"volatile", "one"}},
      {"unknown members at every depth are skipped",
       R"({"x":[1,{"type":"no"}],"type":"Results","metadata":{"type":5},"channel":{"a":null,"alternatives":)"
       R"([{"confidence":0.9,"words":[{"w":"x"}],"transcript":"ok"}],"z":{}},"is_final":true,"y":"q"})",
       U{"final", "ok"}},
      {"whitespace around the value", "  \n" + results(kAlt) + " \t\r\n", U{"volatile", "hello there"}},

      {"is_final as a string", results(kAlt + R"(,"is_final":"true")"), std::nullopt},
      {"is_final as a number", results(kAlt + R"(,"is_final":1)"), std::nullopt},
      {"second alternative lacks transcript",
       results(R"("channel":{"alternatives":[{"transcript":"one"},{"confidence":1}]})"), std::nullopt},
      {"transcript null", results(R"("channel":{"alternatives":[{"transcript":null}]})"), std::nullopt},
      {"channel null", results(R"("channel":null)"), std::nullopt},
      {"channel without alternatives", results(R"("channel":{})"), std::nullopt},
      {"alternatives null", results(R"("channel":{"alternatives":null})"), std::nullopt},
      {"alternatives empty", results(R"("channel":{"alternatives":[]})"), std::nullopt},
      {"alternative not an object", results(R"("channel":{"alternatives":["x"]})"), std::nullopt},
      {"no channel", R"({"type":"Results"})", std::nullopt},
      {"type in other letter case", R"({"type":"results",)" + kAlt + "}", std::nullopt},
      {"other type", R"({"type":"Metadata",)" + kAlt + "}", std::nullopt},
      {"type null", R"({"type":null,)" + kAlt + "}", std::nullopt},
      {"type absent", "{" + kAlt + "}", std::nullopt},
      {"type not a string", R"({"type":7,)" + kAlt + "}", std::nullopt},
      {"type twice", R"({"type":"Results","type":"Results",)" + kAlt + "}", std::nullopt},
      {"transcript twice", results(R"("channel":{"alternatives":[{"transcript":"a","transcript":"b"}]})"),
       std::nullopt},
      {"text after the object", results(kAlt) + "x", std::nullopt},
      {"second value after the object", results(kAlt) + "{}", std::nullopt},
      {"not JSON", "hello", std::nullopt},
      {"truncated", results(kAlt).substr(0, 30), std::nullopt},
      {"a string", R"("Results")", std::nullopt},
      {"null", "null", std::nullopt},
      {"a record written as an array", R"(["Results",{"alternatives":[["x"]]},true])", std::nullopt},
      {"empty frame", "", std::nullopt},
  };
  // All rows share one test, so each check prints the row's name to show which one failed.
  for (const auto& c : cases) {
    auto update = parse_transcript_message(c.frame);
    if (!c.update) {
      EXPECT_FALSE(update.has_value()) << c.name;
      continue;
    }
    // ASSERT leaves the whole test here because the lines below dereference update; the EXPECT
    // checks let the remaining rows run.
    ASSERT_TRUE(update.has_value()) << c.name;
    EXPECT_EQ(std::string(update->kind), c.update->first) << c.name;
    EXPECT_EQ(update->text, c.update->second) << c.name;
  }
}

}  // namespace
}  // namespace norvu
