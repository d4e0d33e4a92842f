#include <gtest/gtest.h>

#include "capture/recording.h"
#include "http/http_client.h"
#include "http/http_state.h"
#include "stt/harness.h"
#include "stt/standin.h"

namespace norvu {
namespace {

using namespace testing;
using std::chrono::milliseconds;

// start_capture and stop_capture against the stand-in, with audio threads that speak a chunk every 50 ms.
class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin = Standin::from_env();
    if (!standin) GTEST_SKIP() << "needs the stand-in (scripts/services/with-services --standin)";
    standin->reset();
    env.events = &bus;
    env.runtime = &runtime;
    env.client = http::Client::create({.user_agent = HttpState::kUserAgent, .extra_ca_file = standin->ca_file}).value();
    // Reads the fixture's members at the time of each call, so a test can change the saved token
    // or make the store fail between two starts.
    env.read_token = [this]() -> std::expected<std::optional<std::string>, std::string> {
      if (store_fails) return std::unexpected(std::string("Could not read the saved sign-in from secure storage."));
      return saved_token;
    };
    env.start_audio = [this](StopFlag stop, AudioSender sender, std::shared_ptr<SourceStatus> status,
                             AudioSource source) -> std::expected<std::thread, std::string> {
      // An empty refuse_thread equals no source, so by default both threads start. A refused one
      // is never counted.
      if (refuse_thread == source) return std::unexpected(std::string("Resource temporarily unavailable"));
      // Counted here and not inside the thread, so the number is right as soon as the thread is
      // handed over, even before it has run.
      ++audio_running;
      return std::thread([this, stop, sender = std::move(sender), status] {
        while (!stop->load()) {
          sender.try_push(AudioChunk(kChunkSamples, 1000));
          status->mark_heard();
          std::this_thread::sleep_for(milliseconds(50));
        }
        // The last thing the thread does, so zero means both loops have ended. A raised flag can
        // go unnoticed for one 50 ms sleep.
        --audio_running;
      });
    };
    env.speech = SpeechService{standin->wss, standin->ca_file};
    // Short waits keep retries and closing within fractions of a second. A test that needs another
    // limit changes env.timing before it calls start().
    env.timing.session.backoff_start = milliseconds(50);
    env.timing.session.backoff_max = milliseconds(400);
    env.timing.session.keepalive_period = milliseconds(200);
    env.timing.session.keepalive_idle = milliseconds(150);
    env.timing.session.close_read = milliseconds(300);
    env.timing.session_join = milliseconds(1000);
    env.timing.monitor_interval = milliseconds(50);
  }

  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when env was never filled in, hence the check.
    if (standin) run(runtime, stop_capture_session(state, env));
  }

  CaptureOptions options() { return CaptureOptions{standin->https, {"Norvu"}, "en", {}}; }

  std::expected<Json, std::string> start() { return run(runtime, start_capture(state, env, options())); }
  std::expected<Json, std::string> stop() { return run(runtime, stop_capture(state, env)); }

  bool running() {
    // The session is read under the state's own lock, on the runtime. The state is a parameter
    // because parameters live in the coroutine's frame, while captures live in the lambda object,
    // which a coroutine can outlive.
    return run(runtime, [](CaptureState& s) -> asio::awaitable<bool> {
      co_await s.lock.async_lock();
      AsyncMutex::Hold hold(s.lock);
      co_return s.session.has_value();
    }(state));
  }

  // Gives the log's length when nothing matches, so "not found" is tested by comparing with the
  // size, and a missing event also fails any "comes before" check.
  std::size_t index_of(const std::function<bool(const Event&)>& match, std::size_t from = 0) {
    const auto events = log.all();
    for (std::size_t i = from; i < events.size(); ++i)
      if (match(events[i])) return i;
    return events.size();
  }

  // The order of these members matters: `log` is built on `bus`, and `state` and `env` are
  // destroyed before the bus and runtime that env points to.
  std::optional<Standin> standin;
  Runtime runtime;
  EventBus bus;
  EventLog log{bus};
  CaptureState state;
  CaptureEnvironment env;
  std::optional<std::string> saved_token = "nrv_test";
  bool store_fails = false;
  std::optional<AudioSource> refuse_thread;
  std::atomic<int> audio_running{0};
};

std::function<bool(const Event&)> heard_from(const std::string& speaker) {
  return [speaker](const Event& e) { return e.name == "transcript" && e.speaker() == speaker; };
}

TEST_F(RecordingTest, RecordsBothSidesUntilStopped) {
  ASSERT_EQ(start(), Json(nullptr));
  {
    const auto events = log.all();
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const Event& e) { return e.kind() == "stopped"; }));
  }
  ASSERT_TRUE(running());
  {
    // The stored recording: two speech sessions, two helpers, two audio threads, nothing raised yet.
    auto session = run(runtime, [](CaptureState& s) -> asio::awaitable<std::array<std::size_t, 4>> {
      co_await s.lock.async_lock();
      AsyncMutex::Hold hold(s.lock);
      co_return std::array<std::size_t, 4>{s.session->session_tasks.size(), s.session->helper_tasks.size(),
                                           s.session->audio_threads.size(), s.session->stop_flag->load() ? 1u : 0u};
    }(state));
    EXPECT_EQ(session, (std::array<std::size_t, 4>{2, 2, 2, 0}));
  }
  ASSERT_TRUE(log.wait_for(heard_from("you")));
  ASSERT_TRUE(log.wait_for(heard_from("them")));
  EXPECT_TRUE(log.wait_for(status("audible", "you")));
  EXPECT_TRUE(log.wait_for(status("audible", "them")));
  // Two sessions are open by now, yet the token server has been asked only once.
  EXPECT_EQ(standin->requests("stt.token").size(), 1u) << "the sessions reuse the token start_capture fetched";

  ASSERT_EQ(stop(), Json(nullptr));
  // Taken as soon as stop() returns: "stopped" must already be in the log by then, and be its last
  // entry.
  const auto events = log.all();
  EXPECT_EQ(EventLog::wire(events.back()), R"(capture-status {"kind":"stopped"})");
  EXPECT_EQ(audio_running.load(), 0);
  EXPECT_FALSE(running());
  for (const auto& socket : standin->requests("listen")) EXPECT_EQ(socket["frames"].back()["text"], R"({"type":"CloseStream"})");
  // Several times the 50 ms audio period, so anything still running would have had time to add an
  // event.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(log.size(), events.size()) << "nothing of the recording comes after \"stopped\"";
}

TEST_F(RecordingTest, RefusedStartsLeaveNothingRunning) {
  // The state a start meets and the error it must give. A null token_answer leaves the token
  // server unscripted.
  struct Case {
    const char* name;
    std::optional<std::string> token;
    bool store_fails;
    Json token_answer;
    std::optional<AudioSource> refuse_thread;
    std::string error;
  };
  const std::string sign_in(kSignInRequired);
  // The last case refuses only the loopback thread. As audio_running must be 0 afterwards, a
  // microphone thread that was already started has to end before the error is returned.
  const std::vector<Case> cases = {
      {"nothing saved", std::nullopt, false, nullptr, std::nullopt, sign_in},
      {"empty token saved", "", false, nullptr, std::nullopt, sign_in},
      {"store fails", "nrv_test", true, nullptr, std::nullopt, sign_in},
      {"server refuses sign-in", "nrv_test", false, {{"status", 401}}, std::nullopt, "unauthorized"},
      {"service not set up", "nrv_test", false, {{"status", 503}},
       std::nullopt, "norvu's speech service isn't set up yet. Try again later."},
      {"second audio thread cannot start", "nrv_test", false, nullptr, AudioSource::Loopback,
       "Couldn't start recording (Resource temporarily unavailable)."},
  };
  for (const auto& c : cases) {
    // Each refused start first stops the recording that ran before it.
    saved_token = "nrv_test";
    store_fails = false;
    refuse_thread.reset();
    ASSERT_EQ(start(), Json(nullptr)) << c.name;
    ASSERT_TRUE(log.wait_for(status("connected"))) << c.name;

    saved_token = c.token;
    store_fails = c.store_fails;
    refuse_thread = c.refuse_thread;
    if (!c.token_answer.is_null()) standin->script("stt.token", c.token_answer);
    // The search for "stopped" begins here, so it covers the refused start and not the events of
    // earlier rounds.
    const std::size_t before = log.size();
    auto answer = start();
    ASSERT_FALSE(answer.has_value()) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
    EXPECT_FALSE(running()) << c.name;
    EXPECT_EQ(audio_running.load(), 0) << c.name;
    EXPECT_EQ(index_of(status("stopped"), before), log.size()) << c.name << ": no \"stopped\" for a replaced recording";
  }
}

TEST_F(RecordingTest, StopWhileConnectingIsBounded) {
  // The sockets take 3000 ms to answer, beyond the 2500 ms allowed below, so a stop that waited
  // for the connection would fail the test. The sessions get 300 ms to end.
  standin->script("listen", {{"delayMs", 3000}, {"persist", true}});
  env.timing.session_join = milliseconds(300);
  ASSERT_EQ(start(), Json(nullptr));
  ASSERT_TRUE(log.wait_for(status("connecting", "them")));
  const auto began = Clock::now();
  ASSERT_EQ(stop(), Json(nullptr));
  EXPECT_LT(Clock::now() - began, milliseconds(2500));
  EXPECT_EQ(log.all().back().kind(), "stopped");
  EXPECT_EQ(audio_running.load(), 0);
}

TEST_F(RecordingTest, EachStopSendsOneStoppedAndASecondStopDoesNotWait) {
  // The service never closes after CloseStream, so the first stop spends the whole closing read.
  standin->script("listen", {{"times", 2}, {"onCloseStream", {{"send", Json::array()}, {"close", false}}}});
  ASSERT_EQ(start(), Json(nullptr));
  ASSERT_TRUE(log.wait_for(status("connected", "you")));
  ASSERT_TRUE(log.wait_for(status("connected", "them")));
  // Runs on the runtime while this thread goes on, so that the second stop can overlap it.
  auto first = asio::co_spawn(runtime.executor(), stop_capture(state, env), asio::use_future);
  std::this_thread::sleep_for(milliseconds(20));  // the first has taken the recording out
  ASSERT_EQ(stop(), Json(nullptr));
  // The first stop needs the whole 300 ms closing read. If it is unfinished here, the second stop
  // returned without waiting for it.
  EXPECT_NE(first.wait_for(milliseconds(0)), std::future_status::ready) << "the first is still winding down";
  ASSERT_EQ(first.get(), Json(nullptr));
  ASSERT_EQ(stop(), Json(nullptr));
  const auto events = log.all();
  // Three stops, three events: a stop that finds no recording still sends its own "stopped".
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Event& e) { return e.kind() == "stopped"; }), 3);
}

TEST_F(RecordingTest, NewRecordingStartsOnlyAfterTheOldOneHasSaidEverything) {
  for (const bool through_stop : {false, true}) {
    // The old recording's sockets answer CloseStream with a last result, so it speaks while winding down.
    standin->script("listen",
                    {{"times", 2}, {"onCloseStream", {{"send", {{{"results", {{"transcript", "closing words"}}}}}}}}});
    ASSERT_EQ(start(), Json(nullptr));
    ASSERT_TRUE(log.wait_for(heard_from("you")));
    ASSERT_TRUE(log.wait_for(heard_from("them")));
    const std::size_t before = log.size();
    if (through_stop) {
      // stop_capture takes the recording out first; the start that races it must wait for its "stopped".
      auto stopping = asio::co_spawn(runtime.executor(), stop_capture(state, env), asio::use_future);
      std::this_thread::sleep_for(milliseconds(20));
      ASSERT_EQ(start(), Json(nullptr));
      stopping.get();
    } else {
      ASSERT_EQ(start(), Json(nullptr));
    }
    ASSERT_TRUE(log.wait_for(status("connected"), milliseconds(5000), before));
    // Both old sessions had already delivered transcripts before `before` was taken, so the next
    // "connecting" belongs to the new recording. From this index on, nothing of the old one may
    // appear.
    const std::size_t new_first = index_of(status("connecting"), before);
    const auto events = log.all();
    for (std::size_t i = new_first; i < events.size(); ++i) {
      EXPECT_NE(events[i].kind(), "stopped") << i;
      // Events without a text count as "", which lets status events through the same check.
      EXPECT_NE(events[i].payload.value("text", ""), "closing words") << i;
    }
    if (through_stop) {
      EXPECT_LT(index_of(status("stopped"), before), new_first);
    } else {
      EXPECT_EQ(index_of(status("stopped"), before), events.size()) << "start_capture sends no \"stopped\"";
      // Without a "stopped" to look for, the old recording's last transcript is the proof that it
      // was wound down first.
      EXPECT_LT(index_of(transcript("closing words"), before), new_first);
    }
    ASSERT_EQ(stop(), Json(nullptr));
  }
}

}  // namespace
}  // namespace norvu
