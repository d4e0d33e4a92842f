// Large pages for the web process: its new large private mappings asked for them only while the program's
// word says so, and asked no longer once it says it is done, for good; the engine's allocator holding its
// free memory over the same span.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "large_pages/large_pages_switch.h"

namespace norvu {
namespace {

using large_pages::Advisor;

// The VmFlags of the mapping that holds `at`, as the kernel shows them ("hg" asked for large pages, "nh"
// asked not to).
std::string flags_at(const void* at) {
  std::ifstream smaps("/proc/self/smaps");
  const auto address = reinterpret_cast<std::uintptr_t>(at);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') inside = from <= address && address < to;
    else if (inside && line.starts_with("VmFlags:")) return line.substr(8) + " ";
  }
  return "";
}

struct Mapping {
  explicit Mapping(std::size_t bytes, int flags = MAP_PRIVATE | MAP_ANONYMOUS)
      : size(bytes), flags(flags), at(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0)) {}
  ~Mapping() { ::munmap(at, size); }
  std::size_t size;
  int flags;
  void* at;
};

TEST(WebLargePages, AsksForLargePagesOnlyWhileWantedAndWithdrawsThemOnce) {
  std::atomic<std::uint32_t> word{large_pages::kNotYet};
  Advisor advisor(::madvise);
  constexpr std::size_t kMiB = 1024 * 1024;

  Mapping before(8 * kMiB);
  advisor.mapped(before.at, before.size, before.flags);
  EXPECT_EQ(flags_at(before.at).find(" hg "), std::string::npos) << "no word to watch yet";

  advisor.watch(&word);
  Mapping not_yet(8 * kMiB);
  advisor.mapped(not_yet.at, not_yet.size, not_yet.flags);
  EXPECT_EQ(flags_at(not_yet.at).find(" hg "), std::string::npos);

  word = large_pages::kWanted;
  Mapping heap(8 * kMiB);
  Mapping small(1 * kMiB);
  Mapping shared(8 * kMiB, MAP_SHARED | MAP_ANONYMOUS);
  for (const Mapping* m : {&heap, &small, &shared}) advisor.mapped(m->at, m->size, m->flags);
  EXPECT_NE(flags_at(heap.at).find(" hg "), std::string::npos) << flags_at(heap.at);
  EXPECT_EQ(flags_at(small.at).find(" hg "), std::string::npos);
  EXPECT_EQ(flags_at(shared.at).find(" hg "), std::string::npos);

  // Withdrawn at the next mapping made after the word says so, whatever that mapping is.
  word = large_pages::kDone;
  advisor.mapped(nullptr, 0, 0);
  EXPECT_EQ(flags_at(heap.at).find(" hg "), std::string::npos) << flags_at(heap.at);
  EXPECT_NE(flags_at(heap.at).find(" nh "), std::string::npos) << flags_at(heap.at);

  word = large_pages::kWanted;
  Mapping after(8 * kMiB);
  advisor.mapped(after.at, after.size, after.flags);
  EXPECT_EQ(flags_at(after.at).find(" hg "), std::string::npos) << "never asked again";
}

TEST(WebLargePages, HoldsTheAllocatorsFreeMemoryOnlyWhileWanted) {
  constexpr std::int64_t kOwn = 300'000'000;
  struct Case {
    const char* name;
    std::vector<std::uint32_t> words;  // the word at each mapping made
    std::int64_t age_after;
  };
  const std::vector<Case> cases = {
      {"never wanted", {large_pages::kNotYet, large_pages::kNotYet}, kOwn},
      {"wanted", {large_pages::kNotYet, large_pages::kWanted}, large_pages::kHeldFreeAgeNs},
      {"wanted, then done", {large_pages::kWanted, large_pages::kWanted, large_pages::kDone}, kOwn},
      {"done without a mapping while wanted", {large_pages::kNotYet, large_pages::kDone}, kOwn},
      // The page asks again after a later reading: memory is not held a second time.
      {"wanted again after done", {large_pages::kWanted, large_pages::kDone, large_pages::kWanted}, kOwn},
  };
  for (const Case& c : cases) {
    std::atomic<std::uint32_t> word{large_pages::kNotYet};
    std::int64_t age = kOwn;
    Advisor advisor(::madvise);
    advisor.watch(&word, &age);
    for (const std::uint32_t now : c.words) {
      word = now;
      advisor.mapped(nullptr, 0, 0);
    }
    EXPECT_EQ(age, c.age_after) << c.name;
  }
}

TEST(WebLargePages, FindsTheAllocatorsFreeMemoryAgeInTheLoadedEngine) {
  // The engine the web process runs, loaded as it is there: where the library looks, the age must be.
  void* engine = ::dlopen("libjavascriptcoregtk-4.1.so.0", RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(engine, nullptr) << ::dlerror();
  const std::int64_t* age = large_pages::engine_free_memory_age();
  ASSERT_NE(age, nullptr);
  EXPECT_GT(*age, 0);
  EXPECT_LT(*age, large_pages::kHeldFreeAgeNs);
}

}  // namespace
}  // namespace norvu
