/*
 * Runs the loop that finds calls and tells the windows about them. Each cycle scans the microphone
 * users, filters them, asks the detector for an event and then pauses. The detector is local to
 * the loop, so its memory of a call ends with it, and a stop during a call emits no "call-ended".
 * The scan and the clock are passed in; mic_watcher_loop supplies the real ones.
 */
#include "micwatch/mic_watcher.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app_services.h"
#include "micwatch/call_detector.h"
#include "platform/pulse_mic_users.h"

namespace norvu {

namespace {

constexpr double kCyclePause = 2.0;

class SteadyClock final : public MicWatchClock {
 public:
  double now() override {
    // A steady clock does not jump when the system time is changed, so the detector's 3 s and 12 s
    // spans hold.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
  }
  void sleep(double seconds, std::stop_token stop) override {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is constantly false, so a spurious wake-up does not shorten the pause; it ends
    // when the time runs out or a stop is requested.
    wake.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
  }

 private:
  std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

}  // namespace

void watch_for_calls(const MicUsersScan& scan, const RuleState& rules, const EventBus& events,
                     MicWatchClock& clock, std::stop_token stop) {
  CallDetector detector;
  while (!stop.stop_requested()) {
    auto candidates = call_candidates(scan());
    // While a call is announced nobody is filtered, so an ignored app holding the mic keeps the call alive.
    if (!detector.announced()) remove_ignored(candidates, rules);
    if (auto event = detector.cycle(candidates, clock.now())) events.emit_all(event->name, event->payload);
    clock.sleep(kCyclePause, stop);
  }
}

void mic_watcher_loop(AppServices& app, std::stop_token stop) {
  SteadyClock clock;
  watch_for_calls(scan_microphone_users, *app.state.rules, app.events, clock, std::move(stop));
}

}  // namespace norvu
