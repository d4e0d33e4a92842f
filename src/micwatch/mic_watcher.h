#pragma once
#include <functional>
#include <stop_token>
#include <vector>

#include "micwatch/call_apps.h"

namespace norvu {

struct AppServices;
class EventBus;
class RuleState;

// The call detector's sense of time: seconds since the watch began, and the pause between cycles.
class MicWatchClock {
 public:
  virtual ~MicWatchClock() = default;
  virtual double now() = 0;
  // Returns early when `stop` is requested.
  virtual void sleep(double seconds, std::stop_token stop) = 0;
};

// The applications recording from a microphone right now, in the sound server's order.
using MicUsersScan = std::function<std::vector<ConsentEntry>()>;

// Cycles of scan, filter and decide, 2 s apart, emitting "call-started" and "call-ended" to every window.
void watch_for_calls(const MicUsersScan& scan, const RuleState& rules, const EventBus& events,
                     MicWatchClock& clock, std::stop_token stop);

// Body of the call-detection thread "norvu-micwatch": runs for the life of the process.
void mic_watcher_loop(AppServices& app, std::stop_token stop);

}  // namespace norvu
