#include "large_pages_switch.h"

#include <sys/mman.h>

namespace norvu::large_pages {

void Advisor::mapped(void* at, std::size_t size, int flags) {
  const std::atomic<std::uint32_t>* word = word_.load(std::memory_order_acquire);
  if (word == nullptr || withdrawn_.load(std::memory_order_relaxed)) return;
  const std::uint32_t asked = word->load(std::memory_order_acquire);
  if (asked == kDone) {
    withdraw();
    return;
  }
  if (asked != kWanted || at == nullptr || size < kLargeMapping) return;
  if ((flags & MAP_ANONYMOUS) == 0 || (flags & MAP_PRIVATE) == 0) return;
  if (advise_(at, size, MADV_HUGEPAGE) != 0) return;
  const std::size_t slot = count_.fetch_add(1, std::memory_order_relaxed);
  if (slot >= kMostRanges) return;  // asked all the same; only not withdrawn
  ranges_[slot].at.store(reinterpret_cast<std::uintptr_t>(at), std::memory_order_relaxed);
  ranges_[slot].size.store(size, std::memory_order_release);
}

void Advisor::withdraw() {
  if (withdrawn_.exchange(true, std::memory_order_acq_rel)) return;
  const std::size_t count = count_.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count && i < kMostRanges; ++i) {
    const std::size_t size = ranges_[i].size.load(std::memory_order_acquire);
    if (size == 0) continue;
    // A range unmapped since is refused, or now someone else's: the advice is then only the default.
    advise_(reinterpret_cast<void*>(ranges_[i].at.load(std::memory_order_relaxed)), size, MADV_NOHUGEPAGE);
  }
}

}  // namespace norvu::large_pages
