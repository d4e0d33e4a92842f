/*
 * Counts ends that follow closely on one another and turns the count into a doubling, capped wait.
 */
#include "platform/web_process_restarts.h"

#include <algorithm>

namespace norvu {

std::chrono::milliseconds WebProcessRestarts::wait_after_end(std::chrono::steady_clock::time_point now) {
  const bool soon_after = last_end_ && now - *last_end_ < kCalm;
  // Stopping at 16 keeps the shift within range; the seventh end's 64 s is already cut to 60 s.
  ends_ = soon_after ? std::min(ends_ + 1, 16) : 1;
  last_end_ = now;
  return std::min(kLongestWait, kFirstWait * (1 << (ends_ - 1)));
}

}  // namespace norvu
