#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/json_text_answer.h"
#include "bridge/page_message.h"
#include "text/json_input.h"

namespace norvu {
namespace {

std::string nested(std::size_t depth, const std::string& open = "[", const std::string& close = "]") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// Whatever a hostile page posts, the bridge gets a call or a reason to drop the message, and never a
// crash: the program must stay up for the page's next command.
TEST(PageMessage, MalformedMessagesAreDroppedWithAReason) {
  const std::string cases[] = {
      "",
      "not json",
      "[1, 2]",
      "\"invoke\"",
      "{\"kind\": 5, \"id\": 1, \"cmd\": \"app_config\"}",
      "{\"kind\": {\"a\": 1}, \"id\": 1, \"cmd\": \"app_config\"}",
      "{\"kind\": [\"invoke\"], \"id\": 1, \"cmd\": \"app_config\"}",
      "{\"kind\": null, \"id\": 1, \"cmd\": \"app_config\"}",
      "{\"kind\": \"invoke\", \"id\": \"1\", \"cmd\": \"app_config\"}",
      "{\"kind\": \"invoke\", \"id\": 1.5, \"cmd\": \"app_config\"}",
      "{\"kind\": \"invoke\", \"cmd\": \"app_config\"}",
      "{\"kind\": \"invoke\", \"id\": 1, \"cmd\": 7}",
      "{\"kind\": \"invoke\", \"id\": 1}",
      "{\"kind\": \"invoke\", \"id\": 1, \"cmd\": \"list_dir\", \"text\": \"yes\"}",
      "{\"kind\": \"invoke\", \"id\": 1, \"cmd\": \"list_dir\", \"args\": " + nested(200'000) + "}",
      "{\"kind\": \"invoke\", \"id\": 1, \"cmd\": \"list_dir\", \"args\": {\"path\": " +
          std::string(300, '[') + "1" + std::string(300, ']') + "}}",
      nested(1'000'000, "{\"a\":", "}"),
  };
  for (const std::string& text : cases) {
    const auto call = read_page_call(text);
    EXPECT_FALSE(call.has_value()) << text.substr(0, 120);
  }
}

TEST(PageMessage, UsableCallsKeepTheirArgumentsWhateverTheirType) {
  struct Case {
    std::string text;
    std::int64_t id;
    std::string cmd;
    Json args;
    bool as_text = false;
  };
  const Case cases[] = {
      {R"({"kind":"invoke","id":3,"cmd":"list_dir","args":{"path":"calls"}})", 3, "list_dir", {{"path", "calls"}}},
      {R"({"kind":"invoke","id":4,"cmd":"app_config"})", 4, "app_config", Json::object()},
      // The command's own argument reading answers these with its "invalid args" text.
      {R"({"kind":"invoke","id":5,"cmd":"list_dir","args":7})", 5, "list_dir", 7},
      {R"({"kind":"invoke","id":6,"cmd":"list_dir","args":null})", 6, "list_dir", nullptr},
      {R"({"kind":"invoke","id":-1,"cmd":"x","extra":[1,2]})", -1, "x", Json::object()},
      {"{\"kind\":\"invoke\",\"id\":7,\"cmd\":\"list_dir\",\"args\":{\"path\":" + nested(250) + "}}", 7,
       "list_dir", {{"path", Json::parse(nested(250))}}},
      // Answered as the value's JSON text.
      {R"({"kind":"invoke","id":8,"cmd":"read_call_heads","args":{},"text":true})", 8, "read_call_heads",
       Json::object(), true},
      {R"({"kind":"invoke","id":9,"cmd":"x","text":false})", 9, "x", Json::object()},
  };
  for (const Case& c : cases) {
    const auto call = read_page_call(c.text);
    ASSERT_TRUE(call.has_value()) << c.text << ": " << call.error();
    EXPECT_EQ(call->id, c.id);
    EXPECT_EQ(call->cmd, c.cmd);
    EXPECT_EQ(call->args, c.args);
    EXPECT_EQ(call->as_text, c.as_text) << c.text;
  }
}

TEST(PageMessage, TheDropLogCountsEveryDropAndWritesOnce) {
  DroppedMessages dropped;
  testing::internal::CaptureStderr();
  dropped.note("main", "not valid JSON");
  dropped.note("main", "not valid JSON");
  dropped.note("main", "id is not an integer");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(dropped.count(), 3u);
  EXPECT_EQ(log, "norvu: dropped a message from the main page (not valid JSON); later ones are dropped quietly\n");
}

// A page whose load can be moved on, as a reload after its web process ended does.
class ReloadablePage : public ChannelSink {
 public:
  std::uint64_t generation() const override { return generation_; }
  bool send(std::int64_t, std::uint64_t, Json) override { return false; }
  void reload() { ++generation_; }

 private:
  std::uint64_t generation_ = 1;
};

// An answer reaches the load of the page that asked: one still under way when the page loads afresh (its
// calls numbered from 1 again) is dropped, whether the page reloaded before the command answered or while
// the answer waited for the main thread.
TEST(PageReply, AnswersOnlyTheLoadThatAsked) {
  enum class Reload { Never, BeforeTheAnswer, BeforeTheMainThread };
  struct Case {
    Reload reload;
    bool delivered;
  };
  const Case cases[] = {{Reload::Never, true}, {Reload::BeforeTheAnswer, false}, {Reload::BeforeTheMainThread, false}};
  for (const Case& c : cases) {
    auto page = std::make_shared<ReloadablePage>();
    std::vector<std::function<void()>> main_thread;
    std::vector<PageAnswer> delivered;
    PageCall call;
    call.id = 1;
    Reply reply = page_reply(
        page, call, [&](std::function<void()> work) { main_thread.push_back(std::move(work)); },
        [&](const PageAnswer& answer) { delivered.push_back(answer); });
    if (c.reload == Reload::BeforeTheAnswer) page->reload();
    reply(Json(7));
    if (c.reload == Reload::BeforeTheMainThread) page->reload();
    for (auto& work : main_thread) work();
    ASSERT_EQ(delivered.size(), c.delivered ? 1u : 0u) << static_cast<int>(c.reload);
    if (c.delivered) {
      EXPECT_EQ(Json::parse(delivered[0].text), Json::parse(R"({"reply":1,"ok":true,"value":7})"));
    }
  }
}

// A command's own text goes as it stands to a page that asked for text, and as one JSON string otherwise.
TEST(PageReply, GivesAPlainTextAnswerAsItStandsOnlyToACallForText) {
  for (const bool as_text : {true, false}) {
    std::vector<PageAnswer> delivered;
    PageCall call;
    call.id = 3;
    call.as_text = as_text;
    Reply reply = page_reply(
        std::make_shared<ReloadablePage>(), call, [](std::function<void()> work) { work(); },
        [&](const PageAnswer& answer) { delivered.push_back(answer); });
    reply(plain_text_answer("[1]\n{\"a\":2}"));
    ASSERT_EQ(delivered.size(), 1u);
    if (as_text) EXPECT_EQ(delivered[0].text, "[1]\n{\"a\":2}");
    else EXPECT_EQ(Json::parse(delivered[0].text), Json({{"reply", 3}, {"ok", true}, {"value", "[1]\n{\"a\":2}"}}));
  }
}

TEST(JsonInput, NestingIsCountedOutsideStringsOnly) {
  struct Case {
    std::string text;
    bool within;  // at most 3 levels
  };
  const Case cases[] = {
      {"[[[1]]]", true},
      {"[[[[1]]]]", false},
      {"{\"a\":{\"b\":{\"c\":[]}}}", false},
      {"[[[\"[[[[[[\"]]]", true},
      {"[[[\"\\\"[[[[\"]]]", true},         // an escaped quote does not end the string
      {"[[[\"\\\\\"]]],[[[[]]]]", false},  // an escaped backslash does
      {"]]]][[[", true},                   // closing first never goes below zero to make room
      {"[][][][][][]", true},
  };
  for (const Case& c : cases) EXPECT_EQ(json_depth_within(c.text, 3), c.within) << c.text;
}

TEST(JsonInput, ParsesWhatIsWithinTheLimitAndRefusesTheRest) {
  EXPECT_EQ(parse_outside_json("{\"a\":[1,2]}").value(), Json({{"a", {1, 2}}}));
  EXPECT_EQ(parse_outside_json(nested(kMaxJsonDepth)).value().dump().size(), 2 * kMaxJsonDepth);
  EXPECT_EQ(parse_outside_json(nested(kMaxJsonDepth + 1)).error(), "JSON nested deeper than 256 levels");
  EXPECT_EQ(parse_outside_json("{\"a\":").error(), "not valid JSON");
  EXPECT_EQ(parse_outside_json("\"\xff\"").error(), "not valid JSON");
}

}  // namespace
}  // namespace norvu
