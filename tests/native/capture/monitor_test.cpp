/*
 * Checks how a capture monitor turns the state of two audio sources into capture-status events. A
 * test changes the shared SourceStatus objects, lets the monitor look at them, then drains the
 * Recorder and compares whole strings. The tests of single passes call pass() directly, so nothing
 * depends on time. The task test runs the coroutine on an io_context with a 20 ms interval, and
 * events appear only while the test itself is running that loop.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <mutex>

#include "bridge/events.h"
#include "capture/capture_monitor.h"

namespace norvu {
namespace {

namespace asio = boost::asio;

struct Recorder {
  EventBus bus;
  std::mutex mutex;
  // Each entry is target, name and payload joined by spaces, as in `* capture-status
  // {"kind":"audible","speaker":"you"}`.
  std::vector<std::string> events;  // "<name> <payload>"
  Recorder() {
    bus.add_listener([this](const std::string& target, const std::string& name, const Json& payload) {
      std::lock_guard lock(mutex);
      events.push_back(target + " " + name + " " + payload.dump());
    });
  }
  // Empties the list as it reads it, so each expectation covers only what was sent since the
  // previous take().
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(events, {});
  }
};

struct Sources {
  std::shared_ptr<SourceStatus> mic = std::make_shared<SourceStatus>();
  std::shared_ptr<SourceStatus> loop = std::make_shared<SourceStatus>();
  // The copies of the shared pointers let a test go on changing a source after the monitor has
  // been given the list.
  std::vector<SpeakerStatus> list() const { return {{"you", mic}, {"them", loop}}; }
};

TEST(CaptureMonitor, AudibleOncePerSourceMicrophoneFirst) {
  Recorder rec;
  Sources src;
  CaptureMonitor monitor(src.list());
  monitor.pass(rec.bus);
  EXPECT_TRUE(rec.take().empty());
  // Marked in the opposite order to the expected events: the order comes from the source list, not
  // from who was heard first.
  src.loop->mark_heard();
  src.mic->mark_heard();
  monitor.pass(rec.bus);
  monitor.pass(rec.bus);
  EXPECT_EQ(rec.take(), (std::vector<std::string>{
                            R"(* capture-status {"kind":"audible","speaker":"you"})",
                            R"(* capture-status {"kind":"audible","speaker":"them"})",
                        }));
}

TEST(CaptureMonitor, SendsEachNewWarningTextOnly) {
  Recorder rec;
  Sources src;
  CaptureMonitor monitor(src.list());
  const auto warning = [](const char* speaker, const char* text) {
    return std::string(R"(* capture-status {"kind":"warning","message":")") + text + R"(","speaker":")" + speaker + "\"}";
  };
  // One pass: `mic` is the warning set before it, with nullopt clearing it, and `expected` is
  // everything that pass may send.
  struct Step {
    std::optional<std::string> mic;
    std::vector<std::string> expected;
  };
  const Step steps[] = {
      {"A", {warning("you", "A")}},
      {"A", {}},                      // same text again
      {"B", {warning("you", "B")}},   // a different text
      {std::nullopt, {}},             // clearing sends nothing
      {"B", {warning("you", "B")}},   // the same text after a clear is new again
  };
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(i++);
    src.mic->set_warning(step.mic);
    monitor.pass(rec.bus);
    EXPECT_EQ(rec.take(), step.expected);
  }
  // Set and cleared between two passes: never seen.
  src.loop->set_warning("brief");
  // A pass sees only the state at that moment, so a warning that came and went in between leaves
  // no event.
  src.loop->set_warning(std::nullopt);
  monitor.pass(rec.bus);
  EXPECT_TRUE(rec.take().empty());
}

// Runs the loop until `done` holds, with a deadline far beyond what a loaded machine needs.
template <class Done>
bool run_until(asio::io_context& io, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) io.run_one_for(std::chrono::milliseconds(10));
  // Calls `done` once more after the loop, so a predicate must bear repeated calls. The one in
  // collect() drains the recorder but keeps what it took in `seen`.
  return done();
}

TEST(CaptureMonitor, TaskPassesAtOnceAndEndsOnStopOrWhenTheSenderGoes) {
  for (bool drop_sender : {false, true}) {
    SCOPED_TRACE(drop_sender ? "sender dropped" : "stop sent");
    Recorder rec;
    Sources src;
    src.mic->mark_heard();
    asio::io_context io;
    // Optional so that the sender can be destroyed in mid-test, which is the "sender dropped"
    // case.
    std::optional<StopSender> stop(std::in_place, false);
    auto done = asio::co_spawn(io, capture_monitor_task(rec.bus, src.list(), stop->subscribe(io.get_executor()),
                                                        std::chrono::milliseconds(20)),
                               asio::use_future);
    std::vector<std::string> seen;
    // `count` is the total since the start, not an increase: collect(2) after collect(1) waits for
    // one more event.
    auto collect = [&](std::size_t count) {
      return run_until(io, [&] {
        for (auto& e : rec.take()) seen.push_back(e);
        return seen.size() >= count;
      });
    };
    ASSERT_TRUE(collect(1));  // the first pass comes before any wait
    src.loop->set_warning("W");
    ASSERT_TRUE(collect(2));
    EXPECT_EQ(seen, (std::vector<std::string>{R"(* capture-status {"kind":"audible","speaker":"you"})",
                                              R"(* capture-status {"kind":"warning","message":"W","speaker":"them"})"}));

    if (drop_sender) stop.reset();
    else stop->send(true);
    // Polls the future with a zero wait, because the task can only finish while this thread runs
    // the loop; a blocking get() would never return.
    EXPECT_TRUE(run_until(io, [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // The 60 ms below span three 20 ms intervals, so a task that was still alive would report this
    // warning.
    src.mic->set_warning("after stop");
    io.run_for(std::chrono::milliseconds(60));
    EXPECT_TRUE(rec.take().empty());
  }
}

}  // namespace
}  // namespace norvu
