#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace norvu::large_pages {

// The word the program and its web process share through the switch file: what the program asks for now.
enum Asked : std::uint32_t { kNotYet = 0, kWanted = 1, kDone = 2 };

// Mappings from this size on are the engine's heap growing (it maps 2 to 32 MiB at a time); smaller ones
// are left as they are.
inline constexpr std::size_t kLargeMapping = 2 * 1024 * 1024;

// How long the engine's allocator lets freed memory lie before giving it back, while the first list is read.
// Its scavenger wakes every 100 ms and gives back (MADV_DONTNEED) what has lain free for 300 ms; while
// 100,000 heads are read, the collector frees the answers' garbage faster than the page fills the heap again,
// so the same memory went back and was faulted in anew, each give-back flushing the TLB of every core the
// process ran on and splitting its large pages. Long enough to outlast the reading, and bounded, so that the
// memory still goes back where the page never says it is done.
inline constexpr std::int64_t kHeldFreeAgeNs = 30'000'000'000;

// The web engine's allocator (libpas, in WebKit's JavaScript engine): the age in nanoseconds past which its
// scavenger gives free memory back, or null where the loaded engine has none.
std::int64_t* engine_free_memory_age();

// What the web process does with its new anonymous mappings while the program's word says `kWanted`: each
// large one is asked to lie in large pages and remembered; once the word says `kDone`, every one so asked is
// asked no longer (khugepaged then leaves them as they are), and nothing is asked again. From the first
// mapping made while wanted, the allocator's free memory is held (`kHeldFreeAgeNs`) until the withdrawal,
// which puts back the age it had. `advise` stands for madvise and `free_age` for the allocator's age, so
// that the logic can be checked without a second process.
class Advisor {
 public:
  using Advise = int (*)(void* at, std::size_t size, int advice);

  explicit constexpr Advisor(Advise advise) : advise_(advise) {}
  // `free_age` may be null: nothing is held then.
  void watch(const std::atomic<std::uint32_t>* word, std::int64_t* free_age = nullptr) {
    free_age_ = free_age;
    word_.store(word, std::memory_order_release);
  }
  // Called with every new mapping (or none, with a null `at`): looks at the word first.
  void mapped(void* at, std::size_t size, int flags);

 private:
  static constexpr std::size_t kMostRanges = 4096;
  struct Range {
    std::atomic<std::uintptr_t> at{0};
    std::atomic<std::size_t> size{0};
  };
  enum Hold : int { kFree, kTaking, kHeld, kLetGo };
  void hold_free_memory();
  void let_free_memory_go();
  void withdraw();

  Advise advise_;
  std::int64_t* free_age_ = nullptr;  // set before the word is published, read only after it
  std::atomic<int> hold_{kFree};
  std::int64_t free_age_before_ = 0;  // written while taking, read once held
  std::atomic<const std::atomic<std::uint32_t>*> word_{nullptr};
  std::atomic<bool> withdrawn_{false};
  std::atomic<std::size_t> count_{0};
  Range ranges_[kMostRanges];
};

}  // namespace norvu::large_pages
