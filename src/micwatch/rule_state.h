#pragma once
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvu {

// The full Unicode lower-case mapping of the whole text (locale-independent; a name may grow, and a
// word-final capital sigma becomes "ς"). Every comparison of application names goes through it.
std::string lower_case_name(std::string_view name);

// Application display names (lower case) whose calls are not announced. The page replaces the set whole;
// the call-detection thread reads it once per cycle.
class RuleState {
 public:
  // Lower-cases the names before taking the lock, so the detection thread never waits for that work.
  void replace(const std::vector<std::string>& names);

  // Runs `look` on the ignored set under the lock; keep it short (one detection cycle's lookups).
  template <class Look>
  auto with_ignored(Look&& look) const {
    std::lock_guard lock(mutex_);
    return std::forward<Look>(look)(std::as_const(ignored_));
  }

  bool ignores(std::string_view lower_case) const {
    return with_ignored([&](const std::set<std::string, std::less<>>& set) { return set.contains(lower_case); });
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> ignored_;
};

}  // namespace norvu
