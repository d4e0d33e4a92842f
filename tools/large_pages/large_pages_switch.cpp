#include "large_pages_switch.h"

#include <dlfcn.h>
#include <sched.h>
#include <sys/mman.h>

namespace norvu::large_pages {

std::int64_t* engine_free_memory_age() {
  return static_cast<std::int64_t*>(::dlsym(RTLD_DEFAULT, "pas_scavenger_max_epoch_delta"));
}

void Advisor::mapped(void* at, std::size_t size, int flags) {
  const std::atomic<std::uint32_t>* word = word_.load(std::memory_order_acquire);
  if (word == nullptr || withdrawn_.load(std::memory_order_relaxed)) return;
  const std::uint32_t asked = word->load(std::memory_order_acquire);
  if (asked == kDone) {
    withdraw();
    return;
  }
  if (asked != kWanted) return;
  hold_free_memory();
  if (at == nullptr || size < kLargeMapping) return;
  if ((flags & MAP_ANONYMOUS) == 0 || (flags & MAP_PRIVATE) == 0) return;
  if (advise_(at, size, MADV_HUGEPAGE) != 0) return;
  const std::size_t slot = count_.fetch_add(1, std::memory_order_relaxed);
  if (slot >= kMostRanges) return;  // asked all the same; only not withdrawn
  ranges_[slot].at.store(reinterpret_cast<std::uintptr_t>(at), std::memory_order_relaxed);
  ranges_[slot].size.store(size, std::memory_order_release);
}

// Mappings are made on any thread: the first to see the word wanted takes the hold. The age is a plain
// aligned word that the scavenger reads on its own thread, so a store is seen whole.
void Advisor::hold_free_memory() {
  if (free_age_ == nullptr || hold_.load(std::memory_order_acquire) != kFree) return;
  int expected = kFree;
  if (!hold_.compare_exchange_strong(expected, kTaking, std::memory_order_acq_rel)) return;
  free_age_before_ = *free_age_;
  *free_age_ = kHeldFreeAgeNs;
  hold_.store(kHeld, std::memory_order_release);
}

// Never held afterwards; what was held gets its age back, also where the hold is still being taken on
// another thread (a few stores away).
void Advisor::let_free_memory_go() {
  for (;;) {
    int now = hold_.load(std::memory_order_acquire);
    if (now == kTaking) {
      ::sched_yield();
      continue;
    }
    if (now == kLetGo) return;
    if (!hold_.compare_exchange_weak(now, kLetGo, std::memory_order_acq_rel)) continue;
    if (now == kHeld) *free_age_ = free_age_before_;
    return;
  }
}

void Advisor::withdraw() {
  if (withdrawn_.exchange(true, std::memory_order_acq_rel)) return;
  let_free_memory_go();
  const std::size_t count = count_.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count && i < kMostRanges; ++i) {
    const std::size_t size = ranges_[i].size.load(std::memory_order_acquire);
    if (size == 0) continue;
    // A range unmapped since is refused, or now someone else's: the advice is then only the default.
    advise_(reinterpret_cast<void*>(ranges_[i].at.load(std::memory_order_relaxed)), size, MADV_NOHUGEPAGE);
  }
}

}  // namespace norvu::large_pages
