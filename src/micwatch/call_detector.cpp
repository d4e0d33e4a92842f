/*
 * Turns the list of microphone users into at most one call event per cycle. call_candidates keeps
 * the entries that are calls, remove_ignored drops those the user ignores, and CallDetector::cycle
 * compares the rest with what it remembers from earlier cycles. Between start and end one call
 * stays announced, whichever candidate holds the microphone.
 */
#include "micwatch/call_detector.h"

#include <algorithm>

#include "micwatch/rule_state.h"

namespace norvu {

namespace {

constexpr double kAnnounceAfter = 3.0;
constexpr double kEndAfter = 12.0;

}  // namespace

std::optional<CallEvent> CallDetector::cycle(const std::vector<CallApp>& candidates, double now) {
  std::optional<CallEvent> event;
  if (!candidates.empty()) {
    last_sighting_ = now;
    // Set in the first cycle of each run, so the dereference below has a value. With sightings at
    // 0, 2 and 4 s, the call starts at 4 s.
    if (!previous_had_candidate_) run_start_ = now;
    if (!announced_ && now - *run_start_ >= kAnnounceAfter) {
      // A meeting application wins over a browser wherever it stands in the list.
      auto chosen = std::find_if(candidates.begin(), candidates.end(),
                                 [](const CallApp& app) { return app.kind == CallAppKind::Meeting; });
      if (chosen == candidates.end()) chosen = candidates.begin();
      announced_ = *chosen;
      event = CallEvent{"call-started",
                        {{"exe", chosen->exe},
                         {"kind", chosen->kind == CallAppKind::Meeting ? "app" : "browser"},
                         {"name", chosen->name}}};
    }
  } else {
    // One empty cycle breaks a run that is not announced yet, while an announced call survives a
    // gap shorter than 12 s.
    run_start_.reset();
    // `last_sighting_` is set before `announced_`, so it has a value here. A call last seen at 10
    // s ends in the first empty cycle at or after 22 s.
    if (announced_ && now - *last_sighting_ >= kEndAfter) {
      announced_.reset();
      last_sighting_.reset();
      event = CallEvent{"call-ended", nullptr};
    }
  }
  previous_had_candidate_ = !candidates.empty();
  return event;
}

std::vector<CallApp> call_candidates(const std::vector<ConsentEntry>& entries) {
  std::vector<CallApp> candidates;
  for (const auto& entry : entries) {
    if (!entry.in_use) continue;
    if (auto app = classify_call_app(entry)) candidates.push_back(std::move(*app));
  }
  return candidates;
}

void remove_ignored(std::vector<CallApp>& candidates, const RuleState& rules) {
  // One lock for the whole cycle's lookups.
  rules.with_ignored([&](const std::set<std::string, std::less<>>& ignored) {
    if (ignored.empty()) return;
    std::erase_if(candidates, [&](const CallApp& app) { return ignored.contains(lower_case_name(app.name)); });
  });
}

}  // namespace norvu
