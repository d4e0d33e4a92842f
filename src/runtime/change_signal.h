#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace norvu {

// A count of changes that a background thread can sleep on: writers call `changed()` from any thread, the
// sleeper notes `count()` before it looks at the state and then waits for a later count, so no change
// made between its look and its wait is missed.
class ChangeSignal {
 public:
  void changed() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    wake_.notify_all();
  }

  std::uint64_t count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

  // Blocks until the count passes `seen` or a stop is requested.
  void wait_past(std::uint64_t seen, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, stop, [&] { return count_ != seen; });
  }

  // Like wait_past, but for at most `limit`.
  void wait_past_for(std::uint64_t seen, std::chrono::milliseconds limit, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, stop, limit, [&] { return count_ != seen; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::uint64_t count_ = 0;  // guarded by mutex_
};

}  // namespace norvu
