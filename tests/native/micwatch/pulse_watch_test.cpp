// Call detection against the test run's private sound server, with a recording stream that names itself zoom.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "bridge/events.h"
#include "micwatch/mic_watcher.h"
#include "micwatch/rule_state.h"
#include "platform/pulse_mic_users.h"

// Passed to posix_spawnp in the test so that the recorder inherits PULSE_SERVER and talks to the
// server the test was given.
extern char** environ;

namespace norvu {
namespace {

// Six times faster than real time, so a call starts and ends within seconds.
class FastClock final : public MicWatchClock {
 public:
  double now() override {
    return 6.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
  }
  void sleep(double seconds, std::stop_token stop) override {
    // The wait is divided by the same factor that now() multiplies by, so sleep(3) takes half a
    // real second while now() moves on by about 3. The 10 ms slices let a stop request end it
    // early.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds / 6.0);
    while (!stop.stop_requested() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

 private:
  std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

TEST(MicWatcherOnSoundServer, ARecordingZoomStreamStartsAndEndsACall) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no private sound server";
  EventBus bus;
  std::mutex mutex;
  std::vector<std::string> events;
  bus.add_listener([&](const std::string&, const std::string& name, const Json& payload) {
    std::lock_guard lock(mutex);
    events.push_back(name + " " + payload.dump());
  });
  // Returns a copy, so comparisons run without holding the lock that the listener needs.
  auto seen = [&] {
    std::lock_guard lock(mutex);
    return events;
  };
  // Gives up silently at the limit, which is real time and not FastClock's; the EXPECT_EQ after
  // each call reports what did not arrive.
  auto wait_for = [&](std::size_t count, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (seen().size() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };

  RuleState rules;
  FastClock clock;
  // Declared after everything it refers to: its destructor requests a stop and joins before the
  // clock, rules, event list and bus go, also when an ASSERT returns early.
  std::jthread watcher([&](std::stop_token stop) { watch_for_calls(scan_microphone_users, rules, bus, clock, stop); });

  const char* argv[] = {"parecord", "--raw", "--property=application.process.binary=zoom", "/dev/null", nullptr};
  pid_t recorder = 0;
  ASSERT_EQ(posix_spawnp(&recorder, "parecord", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  wait_for(1, std::chrono::seconds(10));
  EXPECT_EQ(seen(), std::vector<std::string>{R"(call-started {"exe":"zoom","kind":"app","name":"Zoom"})"});

  kill(recorder, SIGTERM);
  waitpid(recorder, nullptr, 0);
  wait_for(2, std::chrono::seconds(10));
  EXPECT_EQ(seen(), (std::vector<std::string>{R"(call-started {"exe":"zoom","kind":"app","name":"Zoom"})",
                                               "call-ended null"}));
}

}  // namespace
}  // namespace norvu
