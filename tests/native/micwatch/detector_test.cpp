/*
 * Checks when a call is announced and when it is declared over, without real waiting. The first
 * half feeds candidates and times straight into CallDetector. The second half runs watch_for_calls
 * with scripted scans, a fake clock and a set of ignored apps, and compares the events that reach
 * the bus. Both write an event as its name, a space and its JSON payload, so the same expected
 * strings serve for either.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "bridge/events.h"
#include "micwatch/call_detector.h"
#include "micwatch/mic_watcher.h"
#include "micwatch/rule_state.h"

namespace norvu {
namespace {

const CallApp kZoom{CallAppKind::Meeting, "Zoom", "zoom"};
const CallApp kTeams{CallAppKind::Meeting, "Teams", "teams"};
const CallApp kChrome{CallAppKind::Browser, "Chrome", "chrome"};
const CallApp kFirefox{CallAppKind::Browser, "Firefox", "firefox"};

const std::string kZoomStarted = R"(call-started {"exe":"zoom","kind":"app","name":"Zoom"})";
const std::string kEnded = "call-ended null";

struct Cycle {
  // Seconds on the detector's clock; it must not run backwards within a list.
  double at;
  std::vector<CallApp> candidates;
  std::string event;  // "" for none
};

void run_cycles(const std::vector<Cycle>& cycles) {
  CallDetector detector;
  for (const Cycle& c : cycles) {
    auto event = detector.cycle(c.candidates, c.at);
    // No event becomes an empty string, so a cycle that should stay silent is checked too.
    EXPECT_EQ(event ? event->name + " " + event->payload.dump() : "", c.event) << "at " << c.at;
  }
}

TEST(CallDetector, AnnouncesAfterThreeSecondsAndEndsTwelveSecondsAfterTheLastSighting) {
  struct Case {
    const char* what;
    std::vector<Cycle> cycles;
  };
  // Both limits are inclusive. A run from 0 is too short at 2 and is announced at 4, or at exactly
  // 3. With the last sighting at 4, 15.9 is still silent and 16 ends the call; a return at 14
  // moves the end to 26. In the last case Teams starts the run at 0, so Zoom, first seen at 2, is
  // announced at 4.
  const Case cases[] = {
      {"announced on the third cycle, once",
       {{0, {kZoom}, ""}, {2, {kZoom}, ""}, {4, {kZoom}, kZoomStarted}, {6, {kZoom}, ""}, {8, {kZoom}, ""}}},
      {"a gap restarts the count",
       {{0, {kZoom}, ""}, {2, {kZoom}, ""}, {4, {}, ""}, {6, {kZoom}, ""}, {8, {kZoom}, ""}, {10, {kZoom}, kZoomStarted}}},
      {"ended on the first cycle 12 s after the last sighting",
       {{0, {kZoom}, ""}, {2, {kZoom}, ""}, {4, {kZoom}, kZoomStarted}, {6, {}, ""}, {8, {}, ""}, {10, {}, ""},
        {12, {}, ""}, {14, {}, ""}, {15.9, {}, ""}, {16, {}, kEnded}, {18, {}, ""}}},
      {"back before 12 s: nothing at all",
       {{0, {kZoom}, ""}, {2, {kZoom}, ""}, {4, {kZoom}, kZoomStarted}, {10, {}, ""}, {14, {kZoom}, ""},
        {20, {}, ""}, {26, {}, kEnded}}},
      {"a meeting app wins over a browser wherever it stands",
       {{0, {kChrome, kZoom}, ""}, {3, {kChrome, kZoom}, kZoomStarted}}},
      {"two browsers: the first",
       {{0, {kFirefox, kChrome}, ""}, {3.5, {kFirefox, kChrome}, R"(call-started {"exe":"firefox","kind":"browser","name":"Firefox"})"}}},
      {"the run counts any candidate, and a change while announced sends nothing",
       {{0, {kTeams}, ""}, {2, {kZoom}, ""}, {4, {kZoom}, kZoomStarted}, {6, {kTeams}, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run_cycles(c.cycles);
  }
}

// Scripted cycles: a fake scan per cycle, time advancing 2 s per sleep, stopping when the script runs out.
class ScriptClock final : public MicWatchClock {
 public:
  double t = 0;
  double now() override { return t; }
  // Moves the time on and returns at once, so the stop token is not needed.
  void sleep(double seconds, std::stop_token) override { t += seconds; }
};

// Runs one cycle per scan and returns the events in order. `between` is called with the cycle's
// index just before its scan is handed out, so a test can change the rules midway.
std::vector<std::string> watch(const std::vector<std::vector<ConsentEntry>>& scans, const RuleState& rules,
                               std::function<void(std::size_t cycle)> between = nullptr) {
  EventBus bus;
  std::vector<std::string> events;
  bus.add_listener([&](const std::string&, const std::string& name, const Json& payload) {
    events.push_back(name + " " + payload.dump());
  });
  ScriptClock clock;
  std::stop_source stop;
  std::size_t cycle = 0;
  watch_for_calls(
      [&] {
        if (between) between(cycle);
        auto scan = scans[cycle];
        // The stop is requested while the last scan is being returned. That scan must still be
        // processed, since some cases expect their event from it, but no further scan may follow
        // or the index would run past the end.
        if (++cycle == scans.size()) stop.request_stop();
        return scan;
      },
      rules, bus, clock, stop.get_token());
  return events;
}

TEST(MicWatcher, IgnoredAppsAreFilteredOnlyWhileNoCallIsAnnounced) {
  const ConsentEntry zoom{"zoom", false, true};
  const ConsentEntry chrome{"chrome", false, true};
  const ConsentEntry idle_zoom{"zoom", false, false};
  RuleState rules;
  // Neither text is spelled like the entry's name "zoom", yet the app must count as ignored.
  rules.replace({"ZOOM", "Zoom"});

  // Alone and ignored: nothing, and no run starts.
  EXPECT_TRUE(watch({{zoom}, {zoom}, {zoom}, {zoom}}, rules).empty());
  // Beside another candidate: the other one is announced.
  EXPECT_EQ(watch({{zoom, chrome}, {zoom, chrome}, {zoom, chrome}}, rules),
            std::vector<std::string>{R"(call-started {"exe":"chrome","kind":"browser","name":"Chrome"})"});
  // Once a call is announced, an ignored app holding the mic keeps it alive; a stream that is not in use
  // does not.
  std::vector<std::vector<ConsentEntry>> scans = {{chrome}, {chrome}, {chrome}};
  for (int i = 0; i < 8; ++i) scans.push_back({zoom, idle_zoom});
  for (int i = 0; i < 7; ++i) scans.push_back({idle_zoom});
  // At 2 s a cycle Chrome is announced at 4, and Zoom in use carries the call from 6 to 20. The
  // idle scans begin at 22, so the end falls at 32, on the sixth of them, and the seventh adds
  // nothing.
  EXPECT_EQ(watch(scans, rules), (std::vector<std::string>{
                                     R"(call-started {"exe":"chrome","kind":"browser","name":"Chrome"})",
                                     "call-ended null",
                                 }));
  // An emptied set makes every application eligible again, from the next cycle on.
  EXPECT_EQ(watch({{zoom}, {zoom}, {zoom}, {zoom}}, rules, [&](std::size_t cycle) {
              // Cycle 1 is at 2 s, and the run starts there, not at 0. At 4 it is 2 s old, and at
              // 6, the last scan, it has passed 3 s and Zoom is announced.
              if (cycle == 1) rules.replace({});
            }),
            std::vector<std::string>{kZoomStarted});
}

}  // namespace
}  // namespace norvu
