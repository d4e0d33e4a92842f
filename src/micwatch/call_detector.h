#pragma once
#include "text/json.h"

#include <optional>
#include <string>
#include <vector>

#include "micwatch/call_apps.h"

namespace norvu {

class RuleState;

struct CallEvent {
  std::string name;  // "call-started" or "call-ended"
  Json payload;
};

// Decides, cycle by cycle, when a call starts (a candidate in every cycle of a run spanning 3 s) and ends
// (12 s since the last cycle with a candidate). Times are seconds from any fixed origin.
class CallDetector {
 public:
  bool announced() const { return announced_.has_value(); }
  // `candidates` in the order the sound server listed their streams, already filtered.
  std::optional<CallEvent> cycle(const std::vector<CallApp>& candidates, double now);

 private:
  std::optional<CallApp> announced_;
  bool previous_had_candidate_ = false;
  std::optional<double> run_start_;
  std::optional<double> last_sighting_;
};

// The in-use entries that classify as calls, in entry order.
std::vector<CallApp> call_candidates(const std::vector<ConsentEntry>& entries);

// Drops the candidates whose display name the user ignores.
void remove_ignored(std::vector<CallApp>& candidates, const RuleState& rules);

}  // namespace norvu
