#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "bridge/json_text_answer.h"
#include "files/call_head_prefetch.h"
#include "files/call_head_text.h"
#include "files/data_folder.h"
#include "files/head_cache_heads.h"
#include "files/packed_cache.h"

namespace norvu::testing {
namespace {

TEST(CallHeadText, CutsOnlyTheTopLevelLinesAndSuggestions) {
  struct Case {
    const char* text;
    const char* head;
  };
  const Case cases[] = {
      {R"({"id":"a","lines":[{"at":"x","text":"}]\"["}],"title":"t"})", R"({"id":"a","lines":[],"title":"t"})"},
      {"{\n  \"lines\" : [\n\n  ],\n  \"suggestions\" : [ {\"say\" : \"[\"} ]\n}", R"({"lines":[],"suggestions":[]})"},
      // Nested members of those names and string values that look like them stay.
      {R"({"event":{"lines":[1]},"notes":"\"lines\":[2]","x":["lines",[3]]})",
       R"({"event":{"lines":[1]},"notes":"\"lines\":[2]","x":["lines",[3]]})"},
      // A value of another type is cut as well: the reader drops it either way.
      {R"({"lines":"none","suggestions":null,"title":1e3})", R"({"lines":[],"suggestions":[],"title":1e3})"},
      {R"({"lines":[1],"lines":[2]})", R"({"lines":[],"lines":[]})"},
      // Runs of backslashes before a quote: an odd run escapes it, an even one ends the string.
      {R"({"lines":["\\\"]","\\\\"],"t":"\\"})", R"({"lines":[],"t":"\\"})"},
      {"{}", "{}"},
      // Whitespace between tokens goes; inside strings it stays.
      {" { \"t\" : \" a \\n b \" } ", R"({"t":" a \n b "})"},
      // A byte-order mark before the text is no part of the call.
      {"\xEF\xBB\xBF{\"id\":\"a\",\"lines\":[1]}", R"({"id":"a","lines":[]})"},
  };
  for (const auto& [text, head] : cases) {
    const CallHeadText cut = CallHeadCutter()(text);
    EXPECT_EQ(cut.text, head) << text;
    EXPECT_TRUE(cut.json) << text;
  }
}

TEST(CallHeadText, GivesBackWholeWhatThePageMustJudge) {
  struct Case {
    std::string text;
    bool json;  // checked as JSON all the same
  };
  const Case whole[] = {
      {R"({"lines":[1,2,}],"id":"a"})", false},  // broken inside the lines: the page refuses the file
      {R"({"lines":[1]} x)", false},             // text after the object
      {R"([{"lines":[1]}])", true},              // not an object
      {R"({"line\u0073":[1],"id":"a"})", true},  // a name the page reads as "lines"
      {R"({"lines":[1],"n":1e999})", false},     // a number the native parser refuses
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", false},            // a second mark is text before the JSON
      {"{\"t\":\"\xFF\"}", false},               // not UTF-8
      {"", false},
  };
  for (const auto& [text, json] : whole) {
    const CallHeadText cut = CallHeadCutter()(text);
    EXPECT_EQ(cut.text, text) << text;
    EXPECT_EQ(cut.json, json) << text;
  }
}

// A head's summary comes apart with the count of its open items as the page reads them (an object whose
// "done" is not true), unless a name might read otherwise.
TEST(CallHeadText, SetsTheSummaryApartWithItsOpenItems) {
  struct Case {
    const char* head;
    const char* without;  // nullptr: the summary stays in the head
    const char* summary;
    std::size_t open;
  };
  const Case cases[] = {
      {R"({"id":"a","summary":{"actionItems":[{"done":false},{"done":true},{"id":"x"}]},"title":"t"})",
       R"({"id":"a","title":"t"})", R"({"actionItems":[{"done":false},{"done":true},{"id":"x"}]})", 2},
      // First, last and only member; items that are not objects, done not the literal true, nested names.
      {R"({"summary":{"actionItems":[1,"x",null,[{"done":false}],{"done":"true"},{"done":1}]},"id":"a"})",
       R"({"id":"a"})", R"({"actionItems":[1,"x",null,[{"done":false}],{"done":"true"},{"done":1}]})", 2},
      {R"({"id":"a","summary":{"overview":"{\"actionItems\":[{}]}","x":{"actionItems":[{}]}}})", R"({"id":"a"})",
       R"({"overview":"{\"actionItems\":[{}]}","x":{"actionItems":[{}]}})", 0},
      {R"({"summary":{"actionItems":{"done":false}}})", "{}", R"({"actionItems":{"done":false}})", 0},
      {R"({"summary":{"actionItems":[{"text":"a \"done\":true","done" : true }]}})", "{}",
       R"({"actionItems":[{"text":"a \"done\":true","done" : true }]})", 0},
      {R"({"id":"a","summary":{}})", R"({"id":"a"})", "{}", 0},
      // Kept: none, not an object, twice, or a name written with escapes at any level looked at.
      {R"({"id":"a"})", nullptr, "", 0},
      {R"({"id":"a","summary":null})", nullptr, "", 0},
      {R"({"id":"a","summary":[{}]})", nullptr, "", 0},
      {R"({"summary":{},"summary":{}})", nullptr, "", 0},
      {R"({"i\u0064":"a","summary":{}})", nullptr, "", 0},
      {R"({"summary":{"action\u0049tems":[]}})", nullptr, "", 0},
      {R"({"summary":{"actionItems":[],"actionItems":[{}]}})", nullptr, "", 0},
      {R"({"summary":{"actionItems":[{"d\u006fne":true}]}})", nullptr, "", 0},
      {R"({"summary":{"actionItems":[{"done":true,"done":false}]}})", nullptr, "", 0},
  };
  for (const auto& [head, without, summary, open] : cases) {
    const auto apart = summary_apart(head);
    ASSERT_EQ(apart.has_value(), without != nullptr) << head;
    if (!apart) continue;
    EXPECT_EQ(apart->head, without) << head;
    EXPECT_EQ(apart->summary, summary) << head;
    EXPECT_EQ(apart->open_items, open) << head;
  }
}

using CallHeadCommand = DataFolderTest;

// Asked for, the summaries come after the answer's JSON and a newline, each head saying where its own lies
// in the UTF-16 units the page counts; a head that keeps its summary, or a text, says nothing.
TEST_F(CallHeadCommand, SetsSummariesApartWhenAsked) {
  const std::string first = R"({"overview":"Zoë ☕ 𝄞","actionItems":[{"done":false}]})";
  const std::string second = R"({"overview":"b"})";
  put("calls/a/call.json", R"({"id":"a","summary":)" + first + "}");
  put("calls/b/call.json", R"({"id":"b","summary":)" + second + R"(,"lines":[]})");
  put("calls/c/call.json", R"({"id":"c","summary":"none"})");
  put("calls/d/call.json", "not json");
  const std::vector<std::string> paths = {"calls/a/call.json", "calls/b/call.json", "calls/c/call.json",
                                          "calls/d/call.json"};
  const auto answer = call("read_call_heads", {{"paths", paths}, {"summariesApart", true}});
  ASSERT_TRUE(answer);
  const auto text = plain_text_of(*answer);
  ASSERT_TRUE(text);
  const std::size_t end = text->find('\n');
  ASSERT_NE(end, std::string_view::npos);
  EXPECT_EQ(text->substr(end + 1), first + second);
  const Json heads = Json::parse(text->substr(0, end));
  // "Zoë ☕ 𝄞": 3 + 1 + 1 + 1 + 2 units, in 4 + 1 + 3 + 1 + 4 bytes.
  const std::size_t first_units = first.size() - 13 + 8;
  EXPECT_EQ(heads[0]["head"], Json({{"id", "a"}}));
  EXPECT_EQ(heads[0]["summary"], Json({0, first_units, 1}));
  EXPECT_EQ(heads[1]["head"], Json({{"id", "b"}, {"lines", Json::array()}}));
  EXPECT_EQ(heads[1]["summary"], Json({first_units, second.size(), 0}));
  EXPECT_EQ(heads[2]["head"], Json({{"id", "c"}, {"summary", "none"}}));
  EXPECT_FALSE(heads[2].contains("summary"));
  EXPECT_EQ(heads[3]["text"], "not json");

  // Not asked for, or none to set apart: the answer is its JSON alone.
  const auto whole = call("read_call_heads", {{"paths", paths}});
  ASSERT_TRUE(whole && json_text_of(*whole));
  EXPECT_EQ(Json::parse(*json_text_of(*whole))[0]["head"]["summary"], Json::parse(first));
  const auto none = call("read_call_heads", {{"paths", {"calls/c/call.json"}}, {"summariesApart", true}});
  ASSERT_TRUE(none && json_text_of(*none));
}



// Each path answers its head with its file's size and time, or null.
TEST_F(CallHeadCommand, AnswersEachPathsHeadOrNull) {
  put("calls/a/call.json", R"({"id":"a","lines":[{"text":"long"}]})");
  put("calls/b/call.json", "not json");
  put("calls/c/call.json", "\xFF");
  fs::create_directories(data / "calls" / "d" / "call.json");
  std::vector<std::string> paths = {"calls/a/call.json", "calls/b/call.json", "calls/c/call.json", "calls/d/call.json",
                                    "calls/none/call.json"};
  // The answer is JSON text the shell passes on as it stands.
  const auto heads_of = [&](const std::vector<std::string>& asked) {
    const auto answer = call("read_call_heads", {{"paths", asked}});
    const auto text = answer ? json_text_of(*answer) : std::nullopt;
    EXPECT_TRUE(text);
    return text ? Json::parse(*text) : Json();
  };
  const auto stamped = [&](const std::string& path, const char* member, const Json& head) {
    const auto stamp = stat_data_path(data, path);
    return Json{{member, head},
                {"size", (*stamp)->size},
                {"modifiedMs", (*stamp)->modified_ms},
                {"changedMs", (*stamp)->changed_ms}};
  };
  EXPECT_EQ(heads_of(paths),
            Json::array({stamped("calls/a/call.json", "head", Json{{"id", "a"}, {"lines", Json::array()}}),
                         stamped("calls/b/call.json", "text", "not json"), nullptr, nullptr, nullptr}));
  EXPECT_EQ(heads_of({}), Json::array());

  // A file no call reaches answers null like an unreadable one, and the others their heads: a sparse file of
  // 64 GiB, and a text that is not JSON and larger than a page takes whole.
  put("calls/sparse/call.json", "");
  fs::resize_file(data / "calls/sparse/call.json", std::uintmax_t{64} << 30);
  put("calls/huge/call.json", std::string(kMaxCallHeadBytes + 1, 'x'));
  EXPECT_EQ(heads_of({"calls/sparse/call.json", "calls/huge/call.json", "calls/a/call.json"}),
            Json::array({nullptr, nullptr, stamped("calls/a/call.json", "head", Json{{"id", "a"}, {"lines", Json::array()}})}));
  EXPECT_EQ(failure("read_call_heads", {{"paths", {"calls/a/call.json", 3}}}).empty(), false);

  // Many files at once are read side by side and answered in their order.
  paths.clear();
  for (int i = 0; i < 200; ++i) {
    const std::string id = std::to_string(i);
    put("calls/" + id + "/call.json", R"({"id":")" + id + R"(","lines":[)" + std::string(4000, ' ') + "]}");
    paths.push_back("calls/" + id + "/call.json");
  }
  const Json heads = heads_of(paths);
  ASSERT_EQ(heads.size(), 200u);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(heads[i]["head"], Json({{"id", std::to_string(i)}, {"lines", Json::array()}}));
}

// A string written into such a text reads back as itself.
TEST(JsonTextAnswer, WritesStringsThatReadBackAsThemselves) {
  for (const std::string& text :
       std::vector<std::string>{"", "plain", "say \"hi\"", "back\\slash", std::string("nul\0tab\t\x1f", 10),
                                "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5", "</script>"}) {
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(Json::parse(out), Json(text)) << out;
  }
}

// Only an answer made as JSON text passes for one: no value parsed from text or built from data does.
TEST(JsonTextAnswer, IsTakenOnlyFromItsOwnMaker) {
  EXPECT_EQ(json_text_of(json_text_answer(R"([{"a":1}])")), R"([{"a":1}])");
  for (const Json& other : {Json("[1]"), Json::parse(R"({"bytes":[91,93],"subtype":78})"), Json::binary({91, 93}),
                            Json::binary({91, 93}, 1), Json::array({json_text_answer("[]")})})
    EXPECT_EQ(json_text_of(other), std::nullopt) << other.dump();
  // Nor is a plain text answer one, or the other way round.
  EXPECT_EQ(plain_text_of(plain_text_answer("[1]\nx")), "[1]\nx");
  EXPECT_EQ(json_text_of(plain_text_answer("[]")), std::nullopt);
  EXPECT_EQ(plain_text_of(json_text_answer("[]")), std::nullopt);
  EXPECT_EQ(plain_text_of(Json::binary({91, 93}, 0x54 + 1)), std::nullopt);
}

using CallHeadReadAhead = DataFolderTest;

// The text of the head read ahead for `path`, if it is handed out.
std::optional<std::string> taken(CallHeadPrefetch& ahead, const DataFolder& data, const std::string& path) {
  DataWalker walker(data);
  auto head = ahead.take(walker, path);
  return head ? std::optional(head->head.text) : std::nullopt;
}

// Without the head cache, every call's head is read ahead; each is handed out once, and only while its
// file is unchanged since.
TEST_F(CallHeadReadAhead, HandsOutUnchangedHeadsOnce) {
  const auto call = [](const std::string& id, const std::string& words) {
    return R"({"id":")" + id + R"(","lines":[{"text":")" + words + R"("}]})";
  };
  for (const std::string id : {"a", "b", "c"}) put("calls/" + id + "/call.json", call(id, "long talk"));
  put("calls/d/notes.md", "no call file");
  // Files written a moment ago count as long settled here; the test below keeps the real margin.
  CallHeadPrefetch ahead(CallHeadPrefetch::kSettled, std::chrono::nanoseconds(0));
  const auto take = [&](const std::string& path) { return taken(ahead, data, path); };
  EXPECT_EQ(take("calls/a/call.json"), std::nullopt) << "nothing before it starts";
  ahead.start(data, root / "cache" / std::string(kHeadCacheName));
  ahead.wait();

  EXPECT_EQ(take("calls/a/call.json"), R"({"id":"a","lines":[]})");
  EXPECT_EQ(take("calls/a/call.json"), std::nullopt) << "handed out once";
  put("calls/b/call.json", call("b", "edited meanwhile"));
  EXPECT_EQ(take("calls/b/call.json"), std::nullopt) << "a file changed since is read again";
  EXPECT_EQ(take("calls/d/call.json"), std::nullopt);
  fs::remove(data / "calls" / "c" / "call.json");
  EXPECT_EQ(take("calls/c/call.json"), std::nullopt) << "a deleted file is not listed from memory";
}

// A call file far larger than any call is passed over, and the others are read ahead all the same.
TEST_F(CallHeadReadAhead, PassesOverAFileNoCallReaches) {
  put("calls/a/call.json", R"({"id":"a"})");
  put("calls/b/call.json", "");
  fs::resize_file(data / "calls/b/call.json", std::uintmax_t{64} << 30);
  put("calls/c/call.json", R"({"id":"c"})");
  CallHeadPrefetch ahead(CallHeadPrefetch::kSettled, std::chrono::nanoseconds(0));
  ahead.start(data, root / "cache" / std::string(kHeadCacheName), 1);
  ahead.wait();
  EXPECT_EQ(taken(ahead, data, "calls/a/call.json"), R"({"id":"a"})");
  EXPECT_EQ(taken(ahead, data, "calls/b/call.json"), std::nullopt);
  EXPECT_EQ(taken(ahead, data, "calls/c/call.json"), R"({"id":"c"})");
}

// A stamp tells later edits apart when its file's last change lies well away from the read, behind the clock
// or ahead of it (the clock put back since, or times kept from elsewhere); without a change time (0) the
// modification time stands in.
TEST(CallHeadStamp, IsSettledWellAwayFromTheReadOnEitherSide) {
  using std::chrono::milliseconds;
  const std::chrono::system_clock::time_point read{milliseconds(1'000'000)};
  struct Case {
    FileStatEntry stamp;  // modified, size, changed (ms)
    bool settled;
  };
  const Case cases[] = {
      {{0, 1, 997'000}, true},     {{0, 1, 997'001}, false}, {{0, 1, 1'000'000}, false},
      {{0, 1, 1'002'999}, false},  {{0, 1, 1'003'000}, true}, {{0, 1, 4'000'000'000'000}, true},
      {{996'000, 1, 0}, true},     {{999'000, 1, 0}, false},  {{1'004'000, 1, 0}, true},
      {{999'000, 1, 1}, true},     {{0, 1, UINT64_MAX}, true},
  };
  for (const auto& [stamp, settled] : cases)
    EXPECT_EQ(settled_stamp(stamp, read, std::chrono::seconds(3)), settled)
        << stamp.modified_ms << " " << stamp.changed_ms;
}

// A file whose change time lies well ahead of the clock is read ahead (once per change, as the page reads
// it), rather than left to the page at every start until the clock passes its time.
TEST_F(CallHeadReadAhead, ReadsAheadAFileWhoseChangeLiesWellAheadOfTheClock) {
  put("calls/a/call.json", R"({"id":"a"})");
  CallHeadPrefetch ahead(CallHeadPrefetch::kSettled, CallHeadPrefetch::kStampSettled, CallHeadPrefetch::kMaxBytes,
                         [] { return std::chrono::system_clock::now() - std::chrono::hours(1); });
  ahead.start(data, root / "cache" / std::string(kHeadCacheName));
  ahead.wait();
  EXPECT_EQ(taken(ahead, data, "calls/a/call.json"), R"({"id":"a"})");
}

// A file changed just before it was read ahead could change again within the same step of the file
// system's clock without its stamp showing it: its head is left to the page, which reads it when it asks.
TEST_F(CallHeadReadAhead, LeavesToThePageAHeadReadJustAfterItsFileChanged) {
  put("calls/a/call.json", R"({"id":"a","lines":[]})");
  CallHeadPrefetch ahead;
  ahead.start(data, root / "cache" / std::string(kHeadCacheName));
  ahead.wait();
  EXPECT_EQ(taken(ahead, data, "calls/a/call.json"), std::nullopt);
}

// The calls folder as the reading ahead listed it goes to the next listing of that folder, once, and only
// while no name was added to it or removed from it since. A folder changed just before it was listed is
// listed again: a change within the same tick of the file system's clock would not show.
TEST_F(CallHeadReadAhead, HandsOutItsListingOnceWhileTheFolderIsUnchanged) {
  for (const std::string id : {"b", "a"}) put("calls/" + id + "/call.json", R"({"id":")" + id + R"("})");
  put("calls/notes.txt", "not a call");
  const fs::path cache = root / "cache" / std::string(kHeadCacheName);
  const auto names = [](const std::vector<ListDirEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.name + (entry.is_dir ? "/" : ""));
    return out;
  };
  {
    CallHeadPrefetch ahead;
    ahead.start(data, cache);
    ahead.wait();
    EXPECT_EQ(ahead.take_listing(data), std::nullopt) << "written a moment before it was listed";
  }
  {
    CallHeadPrefetch ahead(std::chrono::nanoseconds(0));
    ahead.start(data, cache);
    ahead.wait();
    const auto listed = ahead.take_listing(data);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(names(*listed), (std::vector<std::string>{"a/", "b/", "notes.txt"}));
    EXPECT_EQ(ahead.take_listing(data), std::nullopt) << "handed out once";
  }
  CallHeadPrefetch ahead(std::chrono::nanoseconds(0));
  ahead.start(data, cache);
  ahead.wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a later tick of the file system's clock
  put("calls/c/call.json", R"({"id":"c"})");
  EXPECT_EQ(ahead.take_listing(data), std::nullopt) << "a call added since";
}

// A line of the head cache for the call `id` as its file now stands, its head titled "cached".
std::string cache_entry(const DataFolder& data, const std::string& id) {
  const auto stamp = stat_data_path(data, "calls/" + id + "/call.json").value().value_or(FileStatEntry{1, 1, 1});
  return R"({"size":)" + std::to_string(stamp.size) + R"(,"modifiedMs":)" + std::to_string(stamp.modified_ms) +
         R"(,"changedMs":)" + std::to_string(stamp.changed_ms) + R"(,"call":{"id":")" + id +
         R"(","title":"cached","lines":[]}})";
}

// The head cache of the calls `ids` as the page writes it, and as it is unpacked.
std::string plain_cache_of(const DataFolder& data, const std::vector<std::string>& ids) {
  std::string text = "{\"version\":1,\"heads\":[\n";
  for (const auto& id : ids) text += (id == ids.front() ? "" : ",\n") + cache_entry(data, id);
  return text + "\n]}";
}
std::string cache_of(const DataFolder& data, const std::vector<std::string>& ids) {
  return packed(plain_cache_of(data, ids));
}

// A start with the head cache hands out the cached heads, each only while its file has the stamp the cache
// kept it under, and reads ahead only the calls the cache does not hold.
TEST_F(CallHeadReadAhead, HandsOutTheCachedHeadsWhileTheirFilesAreUnchanged) {
  for (const std::string id : {"a", "b", "c"})
    put("calls/" + id + "/call.json", R"({"id":")" + id + R"(","title":"from the file","lines":[{"text":"hi"}]})");
  const fs::path cache = root / "cache" / std::string(kHeadCacheName);
  fs::create_directories(cache.parent_path());
  // "d" stands for a call deleted since.
  std::ofstream(cache) << cache_of(data, {"a", "b", "d"});
  CallHeadPrefetch ahead(CallHeadPrefetch::kSettled, std::chrono::nanoseconds(0));
  ahead.start(data, cache);
  ahead.wait();
  DataWalker walker(data);
  const auto a = ahead.take(walker, "calls/a/call.json");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->head.text, R"({"id":"a","title":"cached","lines":[]})");
  EXPECT_TRUE(a->head.json && a->cached);
  put("calls/b/call.json", R"({"id":"b","title":"edited since"})");
  EXPECT_EQ(taken(ahead, data, "calls/b/call.json"), std::nullopt) << "a file changed since is read again";
  const auto c = ahead.take(walker, "calls/c/call.json");
  ASSERT_TRUE(c.has_value()) << "a call the cache does not hold is read ahead";
  EXPECT_EQ(c->head.text, R"({"id":"c","title":"from the file","lines":[]})");
  EXPECT_FALSE(c->cached);
  EXPECT_EQ(ahead.cached_heads(), 3u);
}

// A start with the head cache lists the cached heads before it has the calls folder's listing: they are
// handed out in the cache's order, as many as asked for at a time, each once and only while its file has the
// stamp the cache kept; a head the page took with the read of its file is not handed out again.
TEST_F(CallHeadReadAhead, HandsOutTheCachedHeadsInTheirOrderWhileTheirFilesAreUnchanged) {
  for (const std::string id : {"a", "b", "c", "d", "e", "f"})
    put("calls/" + id + "/call.json", R"({"id":")" + id + R"(","title":"from the file"})");
  const fs::path cache = root / "cache" / std::string(kHeadCacheName);
  fs::create_directories(cache.parent_path());
  // Newest first, as the page writes it; "gone" stands for a call deleted since, and "d" is held twice.
  std::ofstream(cache) << cache_of(data, {"f", "e", "gone", "d", "c", "b", "a", "d"});
  CallHeadPrefetch ahead(CallHeadPrefetch::kSettled, std::chrono::nanoseconds(0));
  DataWalker walker(data);
  EXPECT_TRUE(ahead.take_cached(walker, 8).empty()) << "nothing before it starts";
  ahead.start(data, cache);
  ahead.wait();
  const auto handed = [&](std::size_t most) {
    std::vector<std::string> out;
    for (const auto& [path, head] : ahead.take_cached(walker, most)) {
      EXPECT_TRUE(head.cached && head.head.json) << path;
      EXPECT_EQ(head.head.text, R"({"id":")" + path.substr(6, path.size() - 16) + R"(","title":"cached","lines":[]})");
      out.push_back(path);
    }
    return out;
  };
  put("calls/c/call.json", R"({"id":"c","title":"edited since"})");
  EXPECT_EQ(taken(ahead, data, "calls/b/call.json"), R"({"id":"b","title":"cached","lines":[]})");
  EXPECT_EQ(handed(1), std::vector<std::string>{"calls/f/call.json"});
  // A head left out does not shorten the answer.
  EXPECT_EQ(handed(2), (std::vector<std::string>{"calls/e/call.json", "calls/d/call.json"}));
  EXPECT_EQ(handed(8), std::vector<std::string>{"calls/a/call.json"});
  EXPECT_EQ(handed(8), std::vector<std::string>{});
  EXPECT_EQ(taken(ahead, data, "calls/e/call.json"), std::nullopt) << "handed out once";
  EXPECT_EQ(ahead.cached_heads(), 7u);

  // Without a head cache there is nothing to hand out, and nothing is waited for.
  CallHeadPrefetch cold(CallHeadPrefetch::kSettled, std::chrono::nanoseconds(0));
  cold.start(data, root / "cache" / "none.json");
  EXPECT_TRUE(cold.take_cached(walker, 8).empty());
}

// The page asks for heads as soon as it has listed the calls, before the cache is read: a head the cache
// holds waits for it rather than being read from its file. Once the page has read every call it listed, the
// cached heads it never asked for (a call deleted between the two listings) are let go, and the cache's
// text with them.
TEST_F(CallHeadReadAhead, WaitsForTheCacheAndLetsItGoOnceThePageHasReadTheList) {
  for (const std::string id : {"a", "b"}) put("calls/" + id + "/call.json", R"({"id":")" + id + R"(","lines":[]})");
  put("calls/gone/call.json", R"({"id":"gone"})");
  const std::string with_gone = cache_of(data, {"a", "b", "gone"});
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::weak_ptr<const std::string> text;
  CallHeadPrefetch ahead(CallHeadPrefetch::kSettled, std::chrono::nanoseconds(0));
  ahead.start(data, [&](const std::function<std::size_t()>& calls,
                        const HeadCachePart& part) -> std::expected<void, std::string> {
    released.wait();
    auto cache = read_head_cache(with_gone, calls);
    if (!cache) return std::unexpected(cache.error());
    text = cache->text;
    part(std::move(*cache));
    return {};
  });
  auto first = std::async(std::launch::async, [&] {
    DataWalker walker(data);
    return ahead.take(walker, "calls/a/call.json");
  });
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "waits for the cache";
  fs::remove_all(data / "calls" / "gone");
  release.set_value();
  const auto a = first.get();
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->cached);
  EXPECT_EQ(a->head.text, R"({"id":"a","title":"cached","lines":[]})");
  EXPECT_EQ(taken(ahead, data, "calls/b/call.json"), R"({"id":"b","title":"cached","lines":[]})");
  EXPECT_FALSE(text.expired()) << "the head of the deleted call is still held";
  EXPECT_EQ(ahead.cached_heads(), 3u);
  EXPECT_TRUE(text.expired());
}

// A cache that turns out damaged gives no head at all, whatever parts of it read well before: its calls are
// read ahead from their files instead.
TEST_F(CallHeadReadAhead, GivesNoHeadOfACacheThatTurnsOutDamaged) {
  for (const std::string id : {"a", "b", "c", "d"}) put("calls/" + id + "/call.json", R"({"id":")" + id + R"("})");
  CallHeadPrefetch ahead(CallHeadPrefetch::kSettled, std::chrono::nanoseconds(0));
  ahead.start(data, [&](const std::function<std::size_t()>& calls,
                        const HeadCachePart& part) -> std::expected<void, std::string> {
    for (const auto& ids : {std::vector<std::string>{"d", "c"}, std::vector<std::string>{"c", "b"}}) {
      auto cache = read_head_cache(cache_of(data, ids), calls);
      if (!cache) return std::unexpected(cache.error());
      part(std::move(*cache));
    }
    return std::unexpected("the cache file is damaged");
  });
  DataWalker walker(data);
  EXPECT_TRUE(ahead.take_cached(walker, 8).empty());
  ahead.wait();
  for (const std::string id : {"a", "b", "c", "d"}) {
    const auto head = ahead.take(walker, "calls/" + id + "/call.json");
    ASSERT_TRUE(head.has_value()) << id;
    EXPECT_FALSE(head->cached) << id;
    EXPECT_EQ(head->head.text, R"({"id":")" + id + R"("})");
  }
  EXPECT_EQ(ahead.cached_heads(), std::nullopt);
}

// At its cap the reading ahead waits for the page to take what it kept, and then reads on ahead of it: a
// library whose heads outgrow the cap is read ahead to its end all the same.
TEST_F(CallHeadReadAhead, ReadsOnOnceThePageTakesWhatItKeptAtTheCap) {
  const std::vector<std::string> newest_first{"e", "d", "c", "b", "a"};
  for (const auto& id : newest_first) put("calls/" + id + "/call.json", R"({"id":")" + id + R"("})");
  // Room for two heads of ten bytes.
  CallHeadPrefetch ahead(CallHeadPrefetch::kSettled, std::chrono::nanoseconds(0), 20);
  ahead.start(data, root / "cache" / std::string(kHeadCacheName), 1);
  for (const auto& id : newest_first) {
    ahead.wait();
    EXPECT_EQ(taken(ahead, data, "calls/" + id + "/call.json"), R"({"id":")" + id + R"("})") << id;
  }
}

// A cache that cannot be read is no cache: every call is read ahead, as on a first start. So is an older
// version's plain one, which no check sum guards, and one past what the library's calls can need (counted
// while the calls folder may still be being listed), however well it reads.
TEST_F(CallHeadReadAhead, ReadsEveryCallAheadWhenTheCacheCannotBeRead) {
  put("calls/a/call.json", R"({"id":"a","lines":[]})");
  const fs::path cache = root / "cache" / std::string(kHeadCacheName);
  fs::create_directories(cache.parent_path());
  // 9 MiB that hardly pack: past the 8 MiB any library may keep, within 256 times the file's size.
  std::string padding;
  for (std::uint32_t seed = 1; padding.size() < 9 * 1024 * 1024;)
    padding += char('a' + ((seed = seed * 1103515245 + 12345) >> 16) % 26);
  const std::string whole = plain_cache_of(data, {"a"});
  for (const std::string& stored : {packed("{}"), whole,
                                    packed(whole.substr(0, whole.size() - 3) + ",\n{\"pad\":\"" + padding + "\"}\n]}")}) {
    std::ofstream(cache) << stored;
    CallHeadPrefetch ahead(CallHeadPrefetch::kSettled, std::chrono::nanoseconds(0));
    ahead.start(data, cache);
    ahead.wait();
    EXPECT_EQ(ahead.cached_heads(), std::nullopt) << stored.substr(0, 40);
    EXPECT_EQ(taken(ahead, data, "calls/a/call.json"), R"({"id":"a","lines":[]})") << stored.substr(0, 40);
  }
  CallHeadPrefetch unstarted;
  EXPECT_EQ(unstarted.cached_heads(), std::nullopt);
}

}  // namespace
}  // namespace norvu::testing
