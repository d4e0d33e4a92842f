#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "updater/manifest.h"

namespace norvu {

// A verified update kept in memory until it is installed or replaced; never changed once made.
struct PreparedUpdate {
  std::string id;  // the download's generation in decimal
  UpdateOffer update;
  std::string bytes;  // the whole package, its signature verified
};

inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";

// A mutex that stays refused for good once a holder leaves it by an exception: what it guards may be
// half-changed, so nobody may rely on it afterwards.
class PoisonableMutex {
 public:
  class Guard {
   public:
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_.store(true);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner) : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    PoisonableMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // nullptr with the error text when the mutex is poisoned.
  std::expected<std::unique_ptr<Guard>, std::string> lock() {
    auto guard = std::unique_ptr<Guard>(new Guard(*this));
    if (poisoned_.load()) return std::unexpected(std::string(kPoisonedLock));
    return guard;
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

// The one prepared update download and the download generation.
struct UpdateState {
  PoisonableMutex prepared_update_lock;
  std::shared_ptr<const PreparedUpdate> prepared_update;  // guarded by prepared_update_lock
  std::atomic<std::uint64_t> download_generation{0};
};

}  // namespace norvu
