#include <gtest/gtest.h>

#include <boost/asio/strand.hpp>

#include "capture/capture_events.h"
#include "harness.h"
#include "http/http_client.h"
#include "http/http_state.h"
#include "standin.h"
#include "stt/speech_session.h"

namespace norvu {
namespace {

using namespace testing;
using std::chrono::milliseconds;

// Fills a chunk with a rising ramp, so neighbouring samples differ and the default start gives the
// first sample two different bytes.
AudioChunk chunk(std::int16_t first = 0x0102) {
  AudioChunk c(kChunkSamples);
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<std::int16_t>(first + i);
  return c;
}

// One speaker's session against the stand-in, with time constants small enough for a quick suite.
class SpeechSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin = Standin::from_env();
    // Skipping returns from SetUp before the client exists, yet TearDown still runs, which is why
    // it looks at the future first.
    if (!standin) GTEST_SKIP() << "needs the stand-in (scripts/services/with-services --standin)";
    standin->reset();
    client = http::Client::create({.user_agent = HttpState::kUserAgent, .extra_ca_file = standin->ca_file}).value();
    service = SpeechService{standin->wss, standin->ca_file};
    // With this start and cap the pauses run 50, 100, 200 and then 400 ms for every later attempt.
    timing.backoff_start = milliseconds(50);
    timing.backoff_max = milliseconds(400);
    timing.open_timeout = milliseconds(2000);
    timing.keepalive_period = milliseconds(200);
    // Shorter than the 200 ms period, so a tick that follows a whole period without audio finds
    // the silence long enough.
    timing.keepalive_idle = milliseconds(150);
    timing.close_read = milliseconds(400);
  }

  void TearDown() override {
    // The future is valid only after start. The session reports to the bus from the runtime's
    // threads, so it has to finish before the fixture's members are destroyed; a test that has
    // already stopped it just sends the signal again.
    if (done.valid()) {
      stop.send(true);
      done.wait();
    }
  }

  void start(SessionConfig config = {"", "nrv_test", {}, "en", {}}) {
    config.server_url = standin->https;
    auto shared = std::make_shared<const SessionConfig>(std::move(config));
    auto tokens = std::make_shared<SpeechTokenSource>(client, shared);
    auto strand = boost::asio::make_strand(runtime.io());
    done = boost::asio::co_spawn(strand,
                                 run_speech_session(speech_session_events(bus), "you", std::move(queue.receiver), tokens, shared,
                                                    stop.subscribe(strand), service, timing),
                                 boost::asio::use_future);
  }

  // A failed ASSERT leaves only this helper, not the calling test, which carries on with fewer
  // chunks queued.
  void push(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(queue.sender.try_push(chunk()));
  }

  // Waits without taking the result, so the future stays valid and TearDown can wait on it again.
  bool ends_within(milliseconds limit) { return done.wait_for(limit) == std::future_status::ready; }

  std::vector<std::string> statuses() {
    std::vector<std::string> out;
    for (const auto& e : log.all())
      if (e.name == "capture-status") out.push_back(e.kind());
    return out;
  }

  long count_status(const std::string& kind) {
    const auto all = statuses();
    return std::count(all.begin(), all.end(), kind);
  }

  // Frames the stand-in received on the n-th listen socket.
  Json frames(std::size_t socket = 0) {
    // Fetches a fresh record on each call. A socket that was never opened gives an empty array, so
    // a test fails on its size check and not on a bad index.
    const Json sockets = standin->requests("listen");
    return socket < sockets.size() ? sockets[socket]["frames"] : Json::array();
  }

  // The same without keep-alives, whose number depends on how quickly the test itself ran.
  Json frames_without_keepalives(std::size_t socket = 0) {
    Json out = Json::array();
    // Frames without a text field, such as audio, compare as an empty string and are therefore
    // kept.
    for (const auto& frame : frames(socket))
      if (frame.value("text", "") != kKeepAliveFrame) out.push_back(frame);
    return out;
  }

  std::optional<Standin> standin;
  std::shared_ptr<http::Client> client;
  SpeechService service;
  SessionTiming timing;
  Runtime runtime;
  EventBus bus;
  // Adds its listener to the bus as it is built, so the bus must be declared above it.
  EventLog log{bus};
  // Takes the runtime's executor while the fixture is being built, so the runtime must be declared
  // above it.
  AudioQueue queue = make_audio_queue(kRecordingQueueChunks, runtime.executor());
  StopSender stop;
  std::future<void> done;
};

TEST_F(SpeechSessionTest, StreamsAudioAndTurnsResultsIntoTranscripts) {
  start({"", "nrv_test", {"New York", "Q&A", ""}, "en", {"de"}});
  ASSERT_TRUE(log.wait_for(status("connected")));
  push(20);
  ASSERT_TRUE(log.wait_for(transcript("heard 20 frames")));

  const auto events = log.all();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(EventLog::wire(events[0]), R"(capture-status {"kind":"connecting","speaker":"you"})");
  EXPECT_EQ(EventLog::wire(events[1]), R"(capture-status {"kind":"connected","speaker":"you"})");
  EXPECT_EQ(EventLog::wire(events[2]), R"(transcript {"kind":"final","speaker":"you","text":"heard 10 frames"})");

  const Json socket = standin->requests("listen").at(0);
  EXPECT_EQ(socket["outcome"], "open");  // the stand-in accepted the query and the bearer token
  // The empty third term ends the query as a bare keyterm=. The hint "de" is missing because hints
  // go out only for the language multi.
  EXPECT_TRUE(socket["search"].get<std::string>().ends_with(
      "&language=en&endpointing=300&mip_opt_out=true&keyterm=New+York&keyterm=Q%26A&keyterm="));
  EXPECT_TRUE(socket["headers"]["authorization"].get<std::string>().starts_with("Bearer stt_"));
  const Json audio = frames_without_keepalives();
  ASSERT_EQ(audio.size(), 20u);
  for (const auto& frame : audio) {
    EXPECT_EQ(frame["type"], "binary");
    // One chunk per frame: 3200 bytes are 1600 two-byte samples, or 100 ms at the 16000 Hz mono
    // that the query announces.
    EXPECT_EQ(frame["size"], 3200);
  }

  stop.send(true);
  // The stand-in closes after CloseStream, which ends the closing read early.
  ASSERT_TRUE(ends_within(milliseconds(timing.close_read.count() - 100)));
  const Json after = frames_without_keepalives();
  ASSERT_EQ(after.size(), 21u);
  EXPECT_EQ(after[20]["text"], R"({"type":"CloseStream"})");
  // A requested stop adds no status of its own, so the list still ends with connected.
  EXPECT_EQ(statuses(), (std::vector<std::string>{"connecting", "connected"}));
}

TEST_F(SpeechSessionTest, StopSendsWhatIsQueuedThenCloseStreamAndStillReadsResults) {
  // The opening is held back, so the chunks wait in the queue; the stop comes before the session sees them.
  standin->script("listen", {{"delayMs", 300},
                             {"resultsEvery", 0},
                             {"onCloseStream", {{"send", {{{"results", {{"transcript", "last words"}}}}}}, {"close", false}}}});
  push(5);
  start();
  // Connecting is reported before the delayed opening completes, which leaves about 300 ms in
  // which the stop can arrive.
  ASSERT_TRUE(log.wait_for(status("connecting")));
  stop.send(true);  // during the opening: the opening still completes, then the session closes
  ASSERT_TRUE(ends_within(milliseconds(8000)));
  const auto closed_at = Clock::now();

  EXPECT_EQ(statuses(), (std::vector<std::string>{"connecting", "connected"}));
  // The session has already ended, so the transcript must be in the log by now and no waiting is
  // allowed.
  EXPECT_TRUE(log.wait_for(transcript("last words"), milliseconds(0)));
  const Json sent = frames_without_keepalives();
  // The five chunks queued before the start, then the closing message, in that order.
  ASSERT_EQ(sent.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sent[i]["type"], "binary");
  EXPECT_EQ(sent[5]["text"], R"({"type":"CloseStream"})");
  // Nothing closed the socket, so the session read for the whole closing wait.
  const auto connected_at = log.all()[1].at;
  EXPECT_GE(closed_at - connected_at, timing.close_read);
}

TEST_F(SpeechSessionTest, KeepAlivesGoOutOnlyWhileNoAudioFlows) {
  start();
  ASSERT_TRUE(log.wait_for(status("connected")));
  std::this_thread::sleep_for(milliseconds(700));
  const Json idle = frames();
  const double opened = standin->requests("listen").at(0)["openedAt"].get<double>();
  ASSERT_GE(idle.size(), 3u);
  for (std::size_t i = 0; i < idle.size(); ++i) {
    EXPECT_EQ(idle[i]["text"], R"({"type":"KeepAlive"})");
    // Ticks at 200, 400, 600 ms after the opening; the tick at the opening itself finds no silence yet.
    EXPECT_GE(idle[i]["at"].get<double>() - opened, 200.0 * static_cast<double>(i + 1) - 30.0) << i;
  }

  const std::size_t before = idle.size();
  // Fourteen chunks 50 ms apart span about 700 ms and so several 200 ms ticks, but no gap comes
  // near the 150 ms that counts as silence.
  for (int i = 0; i < 14; ++i) {
    push(1);
    std::this_thread::sleep_for(milliseconds(50));
  }
  for (const auto& frame : frames()) {
    if (frame["type"] == "text") {
      EXPECT_EQ(frame["text"], R"({"type":"KeepAlive"})");
    }
  }
  std::size_t keepalives = 0;
  // Adds one for each text frame; the loop above has shown that those are all keep-alives.
  for (const auto& frame : frames()) keepalives += frame["type"] == "text";
  EXPECT_LE(keepalives, before + 1) << "at most the tick that was due as audio started";
}

TEST_F(SpeechSessionTest, RefusedOpeningsBackOffUntilTheStop) {
  // Persist keeps the refusal in force for every opening, not just the next one.
  standin->script("listen", {{"refuse", 500}, {"persist", true}});
  start();
  // The eighth attempt has begun, so the seventh has surely reached the service.
  ASSERT_TRUE(log.wait_count(status("connecting"), 8, milliseconds(6000)));
  const Json attempts = standin->requests("listen");
  ASSERT_GE(attempts.size(), 7u);
  // Seven recorded attempts have six gaps between them. The pause doubles from 50 ms until it
  // meets the 400 ms cap, and the check allows 5 ms of slack.
  const double expected_pause[] = {50, 100, 200, 400, 400, 400};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_GE(attempts[i + 1]["at"].get<double>() - attempts[i]["at"].get<double>(), expected_pause[i] - 5) << i;
  }
  // Every pass after the first says "reconnecting" first; the page never sees why the opening failed.
  const auto events = log.all();
  EXPECT_EQ(EventLog::wire(events[0]), R"(capture-status {"kind":"connecting","speaker":"you"})");
  EXPECT_EQ(EventLog::wire(events[1]),
            "capture-status {\"kind\":\"reconnecting\",\"message\":\"Reconnecting to speech\u2026\",\"speaker\":\"you\"}");
  EXPECT_EQ(events[2].kind(), "connecting");
  EXPECT_EQ(count_status("connected"), 0);
}

TEST_F(SpeechSessionTest, AStopDuringThePauseEndsTheSessionAtOnce) {
  // A pause long enough that a loaded machine cannot mistake waiting it out for ending at once.
  timing.backoff_start = milliseconds(3000);
  // The cap is raised along with the start, since the fixture's 400 ms lies below the new pause.
  timing.backoff_max = milliseconds(3000);
  standin->script("listen", {{"refuse", 500}, {"persist", true}});
  start();
  ASSERT_TRUE(log.wait_for(status("reconnecting"), milliseconds(5000)));
  stop.send(true);
  // Half of the 3000 ms pause, so finishing in time shows that the stop cut the wait short.
  ASSERT_TRUE(ends_within(milliseconds(1500)));
  EXPECT_EQ(log.all().back().kind(), "reconnecting");
  EXPECT_EQ(standin->requests("listen").size(), 1u) << "no opening after the stop";
}

TEST_F(SpeechSessionTest, LostConnectionReconnectsAfterTheShortestPauseAndSendsWhatQueuedMeanwhile) {
  // The first opening is accepted and closed with 1011 after 100 ms. The second is held for 200
  // ms, which together with the 50 ms pause gives the test time to queue audio while nothing is
  // connected.
  standin->script("listen", {{"resultsEvery", 0}, {"send", {{{"afterMs", 100}, {"close", 1011}}}}});
  standin->script("listen", {{"delayMs", 200}, {"resultsEvery", 0}});
  start();
  ASSERT_TRUE(log.wait_for(status("reconnecting")));
  push(3);  // while no connection is open
  ASSERT_TRUE(log.wait_count(status("connected"), 2));
  EXPECT_EQ(statuses(), (std::vector<std::string>{"connecting", "connected", "reconnecting", "connecting", "connected"}));
  const Json sockets = standin->requests("listen");
  ASSERT_EQ(sockets.size(), 2u);
  // Measured from the close of the first socket to the arrival of the second opening: the 50 ms
  // starting pause less 5 ms of slack.
  EXPECT_GE(sockets[1]["at"].get<double>() - sockets[0]["closed"]["at"].get<double>(), 50.0 - 5);
  stop.send(true);
  ASSERT_TRUE(ends_within(milliseconds(2000)));
  const Json second = frames_without_keepalives(1);
  // All three chunks queued during the gap and the closing message belong to the second socket.
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[0]["type"], "binary");
  EXPECT_EQ(second[3]["text"], R"({"type":"CloseStream"})");
}

TEST_F(SpeechSessionTest, RefusedSignInFailsOnceAndEnds) {
  // Only a different sign-in is accepted from here on, so the fixture's nrv_test is turned away
  // when the speech token is requested.
  standin->config({{"signInTokens", Json::array({"nrv_someone_else"})}});
  push(3);
  start();
  ASSERT_TRUE(ends_within(milliseconds(3000)));
  const auto events = log.all();
  // Exactly two events: a refused sign-in is final, so no reconnecting follows, and the failure
  // names no speaker.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind(), "connecting");
  EXPECT_EQ(EventLog::wire(events[1]),
            R"(capture-status {"kind":"failed","message":"Your norvu sign-in expired. Sign in again in Settings.","reason":"unauthorized"})");
  EXPECT_TRUE(standin->requests("listen").empty());
}

TEST_F(SpeechSessionTest, TokenErrorTextNeverReachesThePage) {
  standin->script("stt.token", {{"status", 500}});
  start();
  ASSERT_TRUE(log.wait_for(status("connected")));
  // A server error on the token request is retried like a failed opening; the script covers one
  // request, so the second pass connects.
  EXPECT_EQ(statuses(), (std::vector<std::string>{"connecting", "reconnecting", "connecting", "connected"}));
  // The token error for a 500 contains the word "answered", so finding it in no payload shows that
  // the text was not passed on.
  for (const auto& e : log.all()) EXPECT_EQ(e.payload.dump().find("answered"), std::string::npos);
}

TEST_F(SpeechSessionTest, PingsBinaryAndForeignMessagesChangeNothing) {
  standin->script("listen", {{"send",
                              {{{"ping", true}},
                               {{"binaryBase64", "AAEC"}},
                               {{"text", "not json"}},
                               {{"json", {{"type", "Metadata"}}}},
                               {{"results", {{"transcript", "still here"}, {"isFinal", false}}}}}}});
  start();
  ASSERT_TRUE(log.wait_for(transcript("still here")));
  // The transcript was scripted last, so the messages before it have been read; the pause catches
  // an event that might still trail behind.
  std::this_thread::sleep_for(milliseconds(100));
  const auto events = log.all();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(EventLog::wire(events[2]), R"(transcript {"kind":"volatile","speaker":"you","text":"still here"})");
}

TEST_F(SpeechSessionTest, TokenThatWouldSplitTheHeaderIsLeftOut) {
  // After JSON decoding the token holds a real line break, which would start a second header if it
  // were written out unchanged.
  standin->script("stt.token", {{"status", 200}, {"body", "{\"token\":\"stt_x\\r\\nX-Evil: 1\",\"expiresIn\":600}"}});
  start();
  ASSERT_TRUE(log.wait_for(status("reconnecting")));
  const Json attempt = standin->requests("listen").at(0);
  EXPECT_FALSE(attempt["headers"].contains("authorization"));
  EXPECT_FALSE(attempt["headers"].contains("x-evil"));
  EXPECT_EQ(attempt["outcome"], "refused 401");
}

TEST_F(SpeechSessionTest, ServiceIsTrustedOnlyThroughAKnownAuthority) {
  // Only the speech connection loses the extra authority. The HTTP client was built with it in
  // SetUp, so fetching a token does not depend on this change.
  service.extra_ca_file.reset();
  start();
  ASSERT_TRUE(log.wait_for(status("reconnecting")));
  EXPECT_EQ(count_status("connected"), 0);
  // An empty record passes too, since an opening that ends during the TLS handshake may never show
  // up as a request.
  for (const auto& socket : standin->requests("listen")) EXPECT_NE(socket["outcome"], "open");
}

TEST_F(SpeechSessionTest, AudioEndingClosesLikeAStop) {
  start();
  ASSERT_TRUE(log.wait_for(status("connected")));
  push(2);
  // Replacing the sender destroys the old one, so the receiver sees the end of the audio without a
  // stop signal.
  queue.sender = AudioSender();  // the last producer goes away
  ASSERT_TRUE(ends_within(milliseconds(2000)));
  const Json sent = frames_without_keepalives();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2]["text"], R"({"type":"CloseStream"})");
}

}  // namespace
}  // namespace norvu
