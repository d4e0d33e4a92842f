#pragma once
#include <chrono>
#include <optional>

namespace norvu {

// When the web process that holds the four pages ends, its views are loaded again. Each end soon after the
// one before waits twice as long as the last before the pages load again (1 s, 2 s, ... at most a minute),
// so that a page that takes its process down as it starts cannot make a loop of crashes that holds the
// machine; a process that lived for a while starts the count afresh.
class WebProcessRestarts {
 public:
  static constexpr std::chrono::milliseconds kFirstWait{1000};
  static constexpr std::chrono::milliseconds kLongestWait{60'000};
  // An end this long after the one before counts as the first again.
  static constexpr std::chrono::milliseconds kCalm{5 * 60'000};

  // How long to wait before loading the pages again after the process ended at `now`.
  std::chrono::milliseconds wait_after_end(std::chrono::steady_clock::time_point now);

 private:
  int ends_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_end_;
};

}  // namespace norvu
