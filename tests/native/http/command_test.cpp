// http_request and http_cancel through the program's command table, against the stand-in on 127.0.0.1.
#include <thread>

#include "http_fixture.h"

namespace norvu::testing {
namespace {

// The tests follow a request by its id: the command's answer carries the status or an error,
// app_.sink collects the messages sent for that id, and in_flight holds the id until the request
// is over.
class HttpCommand : public StandinTest {};

TEST_F(HttpCommand, AnswersTheStatusAndStreamsTheBodyOverHttpAndHttps) {
  std::uint64_t id = 0;
  for (const auto& base : {Standin::http_url(), Standin::https_url()}) {
    for (int status : {200, 404, 500}) {
      // A new id for each request keeps its messages apart from the earlier ones in the sink.
      ++id;
      script("GET /s", {{"status", status}, {"body", "body of " + std::to_string(status)}});
      auto result = app_.call("http_request", HttpCommands::request(id, "GET", base + "/s"));
      ASSERT_TRUE(result) << base << ": " << result.error();
      // 404 and 500 are answers like 200, not failures: the status is handed on and the body is
      // streamed.
      EXPECT_EQ(*result, status);
      const auto out = outcome_of(app_.sink->finished(id));
      EXPECT_EQ(out.text, "body of " + std::to_string(status)) << base;
      EXPECT_EQ(out.last, "end");
      // The entry may go a moment after the last message, so this polls instead of looking once.
      EXPECT_TRUE(eventually([&] { return !app_.http().in_flight->contains(id); }));
    }
  }
}

// The body can arrive with the head: the call's answer (the status) still comes before the first chunk.
TEST_F(HttpCommand, AnswersTheStatusBeforeTheFirstChunk) {
  script("GET /quick", {{"body", "right behind the head"}, {"times", 20}});
  // Twenty rounds, matched by "times" above, because a wrong order between two threads might show
  // only now and then.
  for (std::uint64_t id = 30; id < 50; ++id) {
    std::promise<std::size_t> messages_before;
    app_.dispatch("http_request", HttpCommands::request(id, "GET", url("/quick")), [&](CommandResult result) {
      EXPECT_EQ(result, CommandResult(200));
      // Counted inside the callback, at the moment the answer is given: anything above 0 is a
      // chunk that overtook it.
      messages_before.set_value(app_.sink->messages(id).size());
    });
    auto before = messages_before.get_future();
    ASSERT_EQ(before.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(before.get(), 0u) << "request " << id;
    const auto out = outcome_of(app_.sink->finished(id));
    EXPECT_EQ(out.text, "right behind the head");
    EXPECT_EQ(out.last, "end");
  }
}

TEST_F(HttpCommand, SendsMethodsHeadersAndBodyAsGiven) {
  // A bare server of our own: the stand-in's parser refuses methods that are not upper-case standard ones.
  struct Case {
    std::string method;
    Json headers;
    // null means no body is sent; a string is sent exactly as it stands.
    Json body;
  };
  const std::vector<Case> cases = {
      {"get", Json::object(), nullptr},
      {"PATCH", {{"Content-Type", "text/plain"}, {"X-Dup", "one"}, {"x-dup", "two"}}, "patched"},
      {"X-SYNC.1", {{"X-Empty", ""}}, nullptr},
      {"POST", {{"User-Agent", "page/1"}, {"Accept", "text/event-stream"}}, "{}"},
      {"GET", Json::object(), "a body on GET"},
  };
  for (const auto& c : cases) {
    // One server per case, so received() can show only this case's request.
    RawServer server;
    auto result = app_.call("http_request", HttpCommands::request(1, c.method, server.url("/echo"), c.headers, c.body));
    ASSERT_EQ(result, CommandResult(200)) << c.method;
    app_.sink->finished(1);
    const auto seen = server.received();
    EXPECT_TRUE(seen.head.starts_with(c.method + " /echo HTTP/1.1\r\n")) << seen.head;
    EXPECT_EQ(seen.body, c.body.is_null() ? "" : c.body.get<std::string>()) << c.method;
    // A single field is expected either way: a value from the page replaces the default and isn't
    // sent beside it.
    EXPECT_EQ(seen.fields("user-agent"), std::vector<std::string>{c.headers.value("User-Agent", "Norvu-Linux/0.1.0")});
    EXPECT_EQ(seen.fields("accept"), std::vector<std::string>{c.headers.value("Accept", "*/*")});
    if (c.headers.contains("X-Dup")) {
      EXPECT_EQ(seen.fields("x-dup"), (std::vector<std::string>{"one", "two"})) << "both fields, in order";
    }
    EXPECT_EQ(seen.fields("content-type"),
              c.headers.contains("Content-Type") ? std::vector<std::string>{"text/plain"} : std::vector<std::string>{})
        << c.method << ": no Content-Type is added for a body";
    if (c.headers.contains("X-Empty")) {
      // libcurl takes a header line with nothing after the colon as a wish to leave that header
      // out, so an empty value needs different handling to arrive.
      EXPECT_EQ(seen.fields("x-empty"), std::vector<std::string>{""});
    }
    // libcurl can add an Expect header to some uploads by itself; none may reach the server.
    EXPECT_TRUE(seen.fields("expect").empty());
  }
}

TEST_F(HttpCommand, ABadHeaderFailsAsBuilderErrorWithNothingSent) {
  // Each breaks the field in its own way: a line break would start a second header, a space isn't
  // allowed in a name, and a zero byte would end a C string early.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"X-Split", "one\r\nX-Injected: two"}, {"Bad Name", "v"}, {"X-Nul", std::string("a\0b", 3)}}) {
    auto result = app_.call("http_request", HttpCommands::request(5, "GET", url("/never"), {{name, value}}));
    EXPECT_EQ(result, CommandResult(std::unexpected("builder error"))) << name;
    // A request that fails while being built must leave no entry behind under its id.
    EXPECT_FALSE(app_.http().in_flight->contains(5));
    EXPECT_TRUE(app_.sink->messages(5).empty());
  }
  EXPECT_TRUE(requests_to("/never").empty());
}

TEST_F(HttpCommand, KeepsCharactersWholeAcrossPiecesAndEndsAsTheBodyDoes) {
  struct Case {
    const char* name;
    Json answer;
    std::string text;
    std::string last;
  };
  // U+FFFD, the replacement character, in UTF-8.
  const std::string R = "\xEF\xBF\xBD";
  // In the first case two-byte pieces split é: the first piece is "h" and byte C3, so only "h" can
  // be sent and C3 waits for A9. If the body ends normally with a byte still waiting, it becomes
  // the replacement character. If the connection is cut, the byte is dropped and the error
  // follows.
  const std::vector<Case> cases = {
      {"é split between its bytes", {{"body", "h\xC3\xA9llo"}, {"trickle", {{"chunkBytes", 2}, {"intervalMs", 60}}}},
       "h\xC3\xA9llo", "end"},
      {"body ends inside a character", {{"bodyBase64", "aGXD"}}, "he" + R, "end"},
      {"invalid byte in the middle", {{"bodyBase64", "YWJj/2RlZg=="}}, "abc" + R + "def", "end"},
      {"connection cut inside a character", {{"body", "h\xC3\xA9"}, {"cutAfterBytes", 2}}, "h",
       "error: error decoding response body"},
      {"empty body", {{"status", 204}}, "", "end"},
  };
  std::uint64_t id = 100;
  for (const auto& c : cases) {
    script("GET /text", c.answer);
    auto result = app_.call("http_request", HttpCommands::request(++id, "GET", url("/text")));
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    const auto messages = app_.sink->finished(id);
    const auto out = outcome_of(messages);
    EXPECT_EQ(out.text, c.text) << c.name;
    EXPECT_EQ(out.last, c.last) << c.name;
    // A piece that brings only part of a character gives no text yet, and must not turn into an
    // empty chunk.
    for (const auto& m : messages) {
      if (m["kind"] == "chunk") {
        EXPECT_FALSE(m["data"].get<std::string>().empty()) << c.name;
      }
    }
  }
}

TEST_F(HttpCommand, CancelBeforeTheHeadFailsTheCommandWithNothingOnTheChannel) {
  script("GET /slow", {{"delayMs", 3000}, {"body", "late"}});
  // start returns a future at once. The loop below waits until the id is registered, since a
  // cancel sent earlier would find nothing to cancel.
  auto pending = app_.start("http_request", HttpCommands::request(7, "GET", url("/slow")));
  while (!app_.http().in_flight->contains(7)) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(app_.call("http_cancel", {{"id", 7}}), CommandResult(nullptr));
  // 2 s is less than the scripted 3000 ms, so an answer in that time comes from the cancel and not
  // from the head.
  ASSERT_EQ(pending.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(pending.get(), CommandResult(std::unexpected("cancelled")));
  // Gives a stray message time to arrive before the channel is checked to be empty.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(app_.sink->messages(7).empty());
  EXPECT_FALSE(app_.http().in_flight->contains(7));
}

TEST_F(HttpCommand, CancelDuringTheBodyEndsTheStreamAndDropsAHeldBackByte) {
  // "ab" then the first byte of é, then a long pause: the held-back byte must not be sent.
  script("GET /trickle", {{"body", "ab\xC3\xA9" + std::string(50, 'x')}, {"trickle", {{"chunkBytes", 3}, {"intervalMs", 2000}}}});
  auto result = app_.call("http_request", HttpCommands::request(8, "GET", url("/trickle")));
  ASSERT_TRUE(result) << result.error();
  // The first piece is "a", "b" and C3, so once this chunk is here the byte is being held back and
  // the next piece is about 2 s away.
  ASSERT_TRUE(app_.sink->wait_first(8));
  EXPECT_EQ(app_.call("http_cancel", {{"id", 8}}), CommandResult(nullptr));
  // The 1 s wait is shorter than the gap between pieces, so the cancel itself ends the stream. It
  // ends as "end" and not as an error, and without a replacement character for the held byte.
  const auto out = outcome_of(app_.sink->finished(8, 1s));
  EXPECT_EQ(out.text, "ab");
  EXPECT_EQ(out.last, "end");
  EXPECT_TRUE(eventually([&] { return !app_.http().in_flight->contains(8); }));
  // Cancelling again, or an id never used, changes nothing.
  EXPECT_EQ(app_.call("http_cancel", {{"id", 8}}), CommandResult(nullptr));
  EXPECT_EQ(app_.call("http_cancel", {{"id", 424242}}), CommandResult(nullptr));
}

TEST_F(HttpCommand, AStreamWhosePageIsGoneStopsReading) {
  // Forty pieces 300 ms apart: the whole body would take twelve seconds.
  script("GET /long", {{"body", std::string(40, 'z')}, {"trickle", {{"chunkBytes", 1}, {"intervalMs", 300}}}});
  auto result = app_.call("http_request", HttpCommands::request(10, "GET", url("/long")));
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(app_.sink->wait_first(10));
  app_.sink->stop_receiving();
  EXPECT_TRUE(eventually([&] { return !app_.http().in_flight->contains(10); }));
  // With forty one-byte pieces scripted, fewer than ten messages and no closing "end" show that
  // reading stopped early and didn't run to the end of the body.
  EXPECT_LT(app_.sink->messages(10).size(), 10u);
  EXPECT_NE(app_.sink->messages(10).back().at("kind"), "end");
}

TEST_F(HttpCommand, AReusedIdCancelsTheOlderRequestWithoutLosingTheNewerOne) {
  script("GET /first", {{"delayMs", 3000}});
  // Forty bytes in tens make four pieces 300 ms apart, which leaves about a second in which the
  // newer request is still running for the checks below.
  script("GET /second", {{"body", std::string(40, 'y')}, {"trickle", {{"chunkBytes", 10}, {"intervalMs", 300}}}});
  auto first = app_.start("http_request", HttpCommands::request(9, "GET", url("/first")));
  while (!app_.http().in_flight->contains(9)) std::this_thread::sleep_for(5ms);
  auto second = app_.call("http_request", HttpCommands::request(9, "GET", url("/second")));
  ASSERT_TRUE(second) << second.error();
  // /first holds its head back for 3 s, so being ready within 2 s means the reused id cancelled
  // it.
  ASSERT_EQ(first.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(first.get(), CommandResult(std::unexpected("cancelled")));
  // The older request's clean-up left the newer one's entry alone: it can still be cancelled by id.
  EXPECT_TRUE(app_.http().in_flight->contains(9));
  EXPECT_EQ(app_.call("http_cancel", {{"id", 9}}), CommandResult(nullptr));
  EXPECT_EQ(outcome_of(app_.sink->finished(9, 1s)).last, "end");
}

TEST_F(HttpCommand, AHeadLaterThanTheTimeOutFailsAsTimedOut) {
  // timeoutSecs below 5 counts as 5.
  script("GET /late", {{"delayMs", 7000}});
  const auto started = std::chrono::steady_clock::now();
  // The last argument, 1, is raised to 5, so the head at 7000 ms comes too late. Taken as it
  // stands, it would fail after about 1 s and miss the lower bound below, which allows 100 ms for
  // timing.
  auto result = app_.call("http_request", HttpCommands::request(11, "GET", url("/late"), Json::object(), nullptr, 1));
  EXPECT_EQ(result, CommandResult(std::unexpected("timed out")));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 4900ms);
  EXPECT_FALSE(app_.http().in_flight->contains(11));
}

TEST_F(HttpCommand, AHugeTimeOutIsNoTimeOut) {
  script("GET /ok", {{"body", "fine"}});
  // This many seconds don't fit into 64 bits as milliseconds. The value must not wrap round into a
  // short or negative limit that ends the request at once.
  auto result = app_.call("http_request", HttpCommands::request(12, "GET", url("/ok"), Json::object(), nullptr,
                                                                std::numeric_limits<std::uint64_t>::max()));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(outcome_of(app_.sink->finished(12)).text, "fine");
}

TEST_F(HttpCommand, TransportFailuresBeforeTheHeadUseTheClientsText) {
  // libcurl sends again, once, on a fresh connection when a reused one closes before the head.
  script("GET /drop", {{"drop", true}, {"times", 3}});
  // "times" is 3, so the repeated send meets a dropped connection as well and can't succeed. The
  // text carries the full URL.
  EXPECT_EQ(app_.call("http_request", HttpCommands::request(13, "GET", url("/drop"))),
            CommandResult(std::unexpected("error sending request for url (" + url("/drop") + ")")));
  EXPECT_TRUE(app_.sink->messages(13).empty());
  EXPECT_FALSE(app_.http().in_flight->contains(13));
}

TEST_F(HttpCommand, ReusesOneConnectionForSequentialRequests) {
  // The counter runs on over the client's life, so only the difference belongs to this test.
  const long before = app_.http().client->connections_opened();
  for (std::uint64_t id = 20; id < 25; ++id) {
    ASSERT_TRUE(app_.call("http_request", HttpCommands::request(id, "GET", url("/api/v1/me"))));
    // The body has to be finished before the next request starts, or its connection would still be
    // busy and a second one would be opened.
    app_.sink->finished(id);
  }
  // At most one, not exactly one: a connection still open from before could serve all five.
  EXPECT_LE(app_.http().client->connections_opened() - before, 1);
}

}  // namespace
}  // namespace norvu::testing
