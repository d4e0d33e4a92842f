#include <gtest/gtest.h>

#include "files/call_head_text.h"
#include "files/data_folder.h"

namespace norvu::testing {
namespace {

TEST(CallHeadText, CutsOnlyTheTopLevelLinesAndSuggestions) {
  struct Case {
    const char* text;
    const char* head;
  };
  const Case cases[] = {
      {R"({"id":"a","lines":[{"at":"x","text":"}]\"["}],"title":"t"})", R"({"id":"a","lines":[],"title":"t"})"},
      {"{\n  \"lines\" : [\n\n  ],\n  \"suggestions\" : [ {\"say\" : \"[\"} ]\n}",
       "{\n  \"lines\" : [],\n  \"suggestions\" : []\n}"},
      // Nested members of those names and string values that look like them stay.
      {R"({"event":{"lines":[1]},"notes":"\"lines\":[2]","x":["lines",[3]]})",
       R"({"event":{"lines":[1]},"notes":"\"lines\":[2]","x":["lines",[3]]})"},
      // A value of another type is cut as well: the reader drops it either way.
      {R"({"lines":"none","suggestions":null,"title":1e3})", R"({"lines":[],"suggestions":[],"title":1e3})"},
      {R"({"lines":[1],"lines":[2]})", R"({"lines":[],"lines":[]})"},
      {"{}", "{}"},
      {" { } ", " { } "},
  };
  for (const auto& [text, head] : cases) EXPECT_EQ(call_head_text(text), head) << text;
}

TEST(CallHeadText, GivesBackWholeWhatThePageMustJudge) {
  const std::string whole[] = {
      R"({"lines":[1,2,}],"id":"a"})",   // broken inside the lines: the page refuses the file
      R"({"lines":[1]} x)",              // text after the object
      R"([{"lines":[1]}])",              // not an object
      R"({"line\u0073":[1],"id":"a"})",  // a name the page reads as "lines"
      "\xEF\xBB\xBF{\"lines\":[1]}",     // a byte-order mark, which the page's parser refuses
      R"({"lines":[1],"n":1e999})",      // a number the native parser refuses
      "",
  };
  for (const auto& text : whole) EXPECT_EQ(call_head_text(text), text) << text;
}

using CallHeadCommand = DataFolderTest;

TEST_F(CallHeadCommand, AnswersEachPathsHeadOrNull) {
  put("calls/a/call.json", R"({"id":"a","lines":[{"text":"long"}]})");
  put("calls/b/call.json", "not json");
  put("calls/c/call.json", "\xFF");
  fs::create_directories(data / "calls" / "d" / "call.json");
  std::vector<std::string> paths = {"calls/a/call.json", "calls/b/call.json", "calls/c/call.json", "calls/d/call.json",
                                    "calls/none/call.json"};
  EXPECT_EQ(value("read_call_heads", {{"paths", paths}}),
            Json::parse(R"([ "{\"id\":\"a\",\"lines\":[]}", "not json", null, null, null ])"));
  EXPECT_EQ(value("read_call_heads", {{"paths", Json::array()}}), Json::array());
  EXPECT_EQ(failure("read_call_heads", {{"paths", {"calls/a/call.json", 3}}}).empty(), false);

  // Many files at once are read side by side and answered in their order.
  paths.clear();
  for (int i = 0; i < 200; ++i) {
    const std::string id = std::to_string(i);
    put("calls/" + id + "/call.json", R"({"id":")" + id + R"(","lines":[)" + std::string(4000, ' ') + "]}");
    paths.push_back("calls/" + id + "/call.json");
  }
  const Json heads = value("read_call_heads", {{"paths", paths}});
  ASSERT_EQ(heads.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(heads[i], R"({"id":")" + std::to_string(i) + R"(","lines":[]})");
}

}  // namespace
}  // namespace norvu::testing
