#pragma once
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "micwatch/lower_case.h"

namespace norvu {

// Application display names (lower case) whose calls are not announced. Replaced whole by the page; read by
// call detection once per cycle while no call is announced.
class RuleState {
 public:
  // Each name lower-cased; names equal after lower-casing become one entry; an empty list empties the set.
  void replace(const std::vector<std::string>& names) {
    std::set<std::string> lowered;
    for (const auto& name : names) lowered.insert(lower_case(name));
    std::lock_guard lock(mutex_);
    ignored_ = std::move(lowered);
  }

  // Runs `use` on the set under the lock; `use` must not emit or wait.
  template <class Use>
  decltype(auto) with_ignored(Use&& use) const {
    std::lock_guard lock(mutex_);
    return use(static_cast<const std::set<std::string>&>(ignored_));
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> ignored_;
};

}  // namespace norvu
