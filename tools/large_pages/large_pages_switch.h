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

// What the web process does with its new anonymous mappings while the program's word says `kWanted`: each
// large one is asked to lie in large pages and remembered; once the word says `kDone`, every one so asked is
// asked no longer (khugepaged then leaves them as they are), and nothing is asked again. `advise` stands for
// madvise, so that the logic can be checked without a second process.
class Advisor {
 public:
  using Advise = int (*)(void* at, std::size_t size, int advice);

  explicit constexpr Advisor(Advise advise) : advise_(advise) {}
  void watch(const std::atomic<std::uint32_t>* word) { word_.store(word, std::memory_order_release); }
  // Called with every new mapping (or none, with a null `at`): looks at the word first.
  void mapped(void* at, std::size_t size, int flags);

 private:
  static constexpr std::size_t kMostRanges = 4096;
  struct Range {
    std::atomic<std::uintptr_t> at{0};
    std::atomic<std::size_t> size{0};
  };
  void withdraw();

  Advise advise_;
  std::atomic<const std::atomic<std::uint32_t>*> word_{nullptr};
  std::atomic<bool> withdrawn_{false};
  std::atomic<std::size_t> count_{0};
  Range ranges_[kMostRanges];
};

}  // namespace norvu::large_pages
