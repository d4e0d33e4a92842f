#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "files/head_cache_heads.h"
#include "files/packed_cache.h"
#include "text/json.h"

namespace norvu::testing {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// The layout the page writes: a head a line.
std::string in_lines(const std::vector<std::string>& entries) {
  std::string text = "{\"version\":1,\"heads\":[\n";
  for (std::size_t i = 0; i < entries.size(); ++i) text += (i ? ",\n" : "") + entries[i];
  return text + "\n]}";
}

// A head as read: its text compared as the JSON it holds (a reformatted cache keeps its blanks).
struct Read {
  std::string path;
  Json head;
  FileStatEntry stamp;
  bool operator==(const Read&) const = default;
};

// A head as handed out, byte for byte.
struct Raw {
  std::string path;
  std::string head;
  FileStatEntry stamp;
};

// What the reader by parts handed out, and how it ended.
struct Parts {
  std::expected<void, std::string> result;
  std::vector<Raw> raw;
  std::size_t parts = 0;
  std::size_t counted_before_first = 0;  // how often the calls were counted before the first part
  std::vector<Read> heads() const {
    std::vector<Read> out;
    for (const auto& head : raw) out.push_back({head.path, Json::parse(head.head), head.stamp});
    return out;
  }
};

Parts parts_of(std::string_view stored, std::size_t calls = 100) {
  Parts out;
  std::size_t counted = 0;
  out.result = read_head_cache_in_parts(
      stored, [&] { return ++counted, calls; },
      [&](HeadCache&& part) {
        if (out.parts++ == 0) out.counted_before_first = counted;
        for (auto& head : part.heads) out.raw.push_back({head.path, std::string(head.head), head.stamp});
      });
  return out;
}

// The heads read whole, which the reader by parts hands out too, in the same order.
std::vector<Read> heads_of(std::string_view stored, std::size_t calls = 100) {
  auto heads = read_head_cache(stored, calls);
  EXPECT_TRUE(heads.has_value()) << heads.error();
  std::vector<Read> out;
  if (heads)
    for (auto& head : heads->heads) out.push_back({head.path, Json::parse(head.head), head.stamp});
  const Parts parts = parts_of(stored, calls);
  EXPECT_TRUE(parts.result.has_value()) << parts.result.error();
  EXPECT_EQ(parts.heads(), out) << "read in parts";
  return out;
}

// Each entry is checked as the page checks it; one that fails is left out (its call is read from its
// file), whatever the cache's layout.
TEST(HeadCacheFile, ReadsTheHeadsOfEveryLayoutThePageWrites) {
  const std::vector<std::string> good = {
      R"({"size":10,"modifiedMs":20,"changedMs":30,"call":{"id":"a","title":"Café","lines":[],"suggestions":[]}})",
      R"({"call":{"title":"b","id":"b"},"changedMs":3,"modifiedMs":2,"size":1,"later":true})",
      R"({"size":4,"modifiedMs":5,"changedMs":0,"call":{"id":"no-change-times-kept"}})",
  };
  const std::vector<std::string> bad = {
      R"({"size":1,"modifiedMs":2,"call":{"id":"no-change-time"}})",
      R"({"size":-1,"modifiedMs":2,"changedMs":3,"call":{"id":"negative"}})",
      R"({"size":"1","modifiedMs":2,"changedMs":3,"call":{"id":"text"}})",
      R"({"size":1.5,"modifiedMs":2,"changedMs":3,"call":{"id":"fraction"}})",
      R"({"size":9007199254740993,"modifiedMs":2,"changedMs":3,"call":{"id":"past-exact"}})",
      R"({"size":1,"modifiedMs":2,"changedMs":3,"call":"not a call"})",
      R"({"size":1,"modifiedMs":2,"changedMs":3,"call":{"id":"../up"}})",
      R"({"size":1,"modifiedMs":2,"changedMs":3,"call":{"id":".hidden"}})",
      R"({"size":1,"modifiedMs":2,"changedMs":3,"call":{"title":"no id"}})",
      R"({"size":1,"modifiedMs":2,"changedMs":3,"call":{"id":"bad","n":tru}})",
      R"([1,2])",
  };
  const std::vector<Read> expected = {
      {"calls/a/call.json", Json::parse(R"({"id":"a","title":"Café","lines":[],"suggestions":[]})"), {20, 10, 30}},
      {"calls/b/call.json", Json::parse(R"({"title":"b","id":"b"})"), {2, 1, 3}},
      {"calls/no-change-times-kept/call.json", Json::parse(R"({"id":"no-change-times-kept"})"), {5, 4, 0}},
  };
  std::vector<std::string> lines = bad;
  lines.insert(lines.begin() + 3, good[0]);
  lines.push_back(good[1]);
  lines.push_back(good[2]);
  lines.push_back(R"({"size":1,"modifiedMs":2,)");  // a line cut short
  EXPECT_EQ(heads_of(packed(in_lines(lines))), expected);

  // Reformatted by hand: the whole document is read (without the lines that are not JSON).
  Json document = {{"version", 1}, {"heads", Json::array()}};
  for (const auto& entry : lines)
    if (Json::accept(entry)) document["heads"].push_back(Json::parse(entry));
  EXPECT_EQ(heads_of(packed(document.dump(2))), expected);
  EXPECT_EQ(heads_of(packed(in_lines({}))), std::vector<Read>{});
}

// A large cache is read on several threads, each its own stretch of the text: every line is read once,
// wherever the stretches meet (lines of every length, some unreadable, some empty).
TEST(HeadCacheFile, ReadsEveryLineOfALargeCacheOnce) {
  std::vector<std::string> lines;
  std::vector<std::string> paths;
  for (std::size_t i = 0; lines.size() < 20'000; ++i) {
    const std::string id = "c" + std::to_string(i);
    if (i % 97 == 0) {
      lines.push_back(i % 2 ? "" : R"({"size":1,"modifiedMs":2,"changedMs":3,"call":{"id":"bad","n":tru}})");
      continue;
    }
    lines.push_back(R"({"size":1,"modifiedMs":2,"changedMs":3,"call":{"id":")" + id + R"(","notes":")" +
                    std::string(1 + i * 7919 % 1500, 'x') + R"("}})");
    paths.push_back("calls/" + id + "/call.json");
  }
  const std::string text = in_lines(lines);
  ASSERT_GT(text.size(), 12 * kMiB) << "as many threads as read it";
  auto heads = read_head_cache(packed(text), 20'000);
  ASSERT_TRUE(heads.has_value()) << heads.error();
  std::vector<std::string> read;
  for (const auto& head : heads->heads) read.push_back(head.path);
  EXPECT_EQ(read, paths);
}

// The largest single allocation while a watch is on, where the address sanitizer can tell it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest_allocation{0};

class AllocationWatch {
 public:
  AllocationWatch() {
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void*, std::size_t size) {
          if (!watching.load(std::memory_order_relaxed)) return;
          std::size_t seen = largest_allocation.load(std::memory_order_relaxed);
          while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
          }
        },
        [](const volatile void*) {}) != 0;
    works_ = installed;
#endif
    largest_allocation = 0;
    watching = true;
  }
  ~AllocationWatch() { watching = false; }
  std::size_t largest() {
    watching = false;
    return largest_allocation;
  }
  bool works() const { return works_; }

 private:
  bool works_ = false;
};

std::uint64_t env_number(const char* name, std::uint64_t otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : otherwise;
}
std::uint64_t property_seed() { return env_number("NORVU_PROPERTY_SEED", std::random_device()()); }
std::size_t property_runs(std::size_t otherwise) { return env_number("NORVU_PROPERTY_RUNS", otherwise); }

// A head cache as the page writes it for a library of a few thousand calls: a head a line, packed, about
// 9 MB unpacked (past the floor, so the library's calls bound it).
struct Library {
  struct Line {
    std::string path, head, entry;
    FileStatEntry stamp;
  };
  std::vector<Line> lines;
  std::map<std::string, const Line*> by_path;
  std::string text, packed, stored;
};

Library library_of(std::uint64_t seed, std::size_t count) {
  std::mt19937_64 random(seed);
  const auto pick = [&](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random); };
  std::vector<std::string> words;
  for (int i = 0; i < 600; ++i) {
    std::string word;
    for (std::size_t n = 2 + pick(3); n > 0; --n) word += std::string("kastreplomiunavedoz").substr(pick(17), 2);
    words.push_back(word);
  }
  Library library;
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string id = "2025-03-05-" + std::to_string(100000 + i) + "-budget-review";
    std::string notes;
    for (std::size_t length = 1000 + pick(4000); notes.size() < length;) notes += words[pick(words.size())] + " ";
    const std::string head = R"({"id":")" + id + R"(","title":"Budget review )" + std::to_string(i) +
                             R"( \u00e9t\u00e9 ✓","startedAt":"2025-03-05T14:07:09Z","notes":")" + notes + R"("})";
    const FileStatEntry stamp{1741183629000 + pick(100000), 500 + pick(100000), 1741183629000 + pick(100000)};
    const std::string entry = R"({"size":)" + std::to_string(stamp.size) + R"(,"modifiedMs":)" +
                              std::to_string(stamp.modified_ms) + R"(,"changedMs":)" +
                              std::to_string(stamp.changed_ms) + R"(,"call":)" + head + "}";
    library.lines.push_back({"calls/" + id + "/call.json", head, entry, stamp});
    entries.push_back(entry);
  }
  for (const auto& line : library.lines) library.by_path[line.path] = &line;
  library.text = in_lines(entries);
  library.packed = gzip(library.text, 6);
  library.stored = base64_of(library.packed);
  return library;
}

class HeadCacheProperty : public ::testing::Test {
 protected:
  static const Library& library() {
    static const Library kept = library_of(1, 3000);
    return kept;
  }
  // Another library's cache, of calls under the same ids with other heads and stamps.
  static const Library& other_library() {
    static const Library kept = library_of(2, 500);
    return kept;
  }
  // 128 MiB of blanks in a head cache's frame, packed into a few hundred kilobytes.
  static const std::string& bomb() {
    static const std::string kept = gzip("{\"version\":1,\"heads\":[\n" + std::string(128 * kMiB, ' ') + "\n]}", 1);
    return kept;
  }
};

// A large packed cache is handed out only once the whole of it has passed its checks: a file damaged at its
// very end (its check sum), or past what the library can need, gives no head at all.
TEST_F(HeadCacheProperty, HandsOutALargePackedCacheOnlyOnceItIsCheckedWhole) {
  ASSERT_GT(library().text.size(), kCacheFloorBytes);
  std::vector<Read> expected;
  for (const auto& line : library().lines)
    expected.push_back({line.path, Json::parse(line.head), line.stamp});
  Parts parts = parts_of(library().stored, library().lines.size());
  ASSERT_TRUE(parts.result.has_value()) << parts.result.error();
  EXPECT_EQ(parts.heads(), expected);
  EXPECT_EQ(parts.counted_before_first, 1u) << "past the floor, bounded by the library's calls";

  std::string bytes = library().packed;
  bytes[bytes.size() - 8] ^= 1;
  parts = parts_of(base64_of(bytes), library().lines.size());
  ASSERT_FALSE(parts.result.has_value());
  EXPECT_EQ(parts.parts, 0u);

  parts = parts_of(library().stored, 10);
  ASSERT_FALSE(parts.result.has_value());
  EXPECT_EQ(parts.result.error(), "The cache file holds more than the library can need.");
  EXPECT_EQ(parts.parts, 0u);
}

// The promise: whatever damage a head cache the page wrote has taken (cut short, bits flipped, bytes changed,
// a trailer that lies about its size or check sum, bytes or another cache appended, a stretch repeated,
// entries repeated or of another library, a bomb), or when it is an older version's plain text that nothing
// checks (read whole or with a bit flipped), the reader hands out only heads exactly as written, each
// under its own path and stamp, or nothing; and the most memory it asks for at once is bounded by the
// library, never by what the file claims. Seeded: NORVU_PROPERTY_SEED replays a run, NORVU_PROPERTY_RUNS
// sets how many damaged files it reads.
TEST_F(HeadCacheProperty, HandsOutOnlyHeadsAsWrittenWhateverTheDamage) {
  const std::uint64_t seed = property_seed();
  std::mt19937_64 random(seed);
  std::cout << "seed " << seed << " (NORVU_PROPERTY_SEED=" << seed << " replays it)" << std::endl;
  const Library& written = library();
  const Library& foreign = other_library();
  const auto pick = [&](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random); };
  const std::size_t runs = property_runs(60);
  for (std::size_t run = 0; run < runs; ++run) {
    std::string bytes = written.packed;
    bool tampered = false;  // re-packed whole: the allowed heads are those of either library
    bool plain = false;     // not packed, as an older version wrote it: nothing of it is handed out
    const std::size_t kind = pick(10);
    switch (kind) {
      case 0:  // cut short
        bytes.resize(pick(bytes.size()));
        break;
      case 1:  // bits flipped, half of them in the first third
        for (std::size_t n = 1 + pick(4); n > 0; --n) bytes[pick(n % 2 ? bytes.size() / 3 : bytes.size())] ^= char(1 << pick(8));
        break;
      case 2:  // bytes changed
        for (std::size_t n = 1 + pick(4); n > 0; --n) bytes[pick(bytes.size())] = char(pick(256));
        break;
      case 3: {  // a trailer that tells another size: near the real one, past the floor, or anything
        const std::uint32_t real = std::uint32_t(written.text.size());
        const std::uint32_t told = pick(3) == 0 ? real + std::uint32_t(pick(2001)) - 1000
                                   : pick(2) == 0 ? std::uint32_t(kCacheFloorBytes + pick(200 * kMiB))
                                                  : std::uint32_t(random());
        for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = char(told >> (8 * i));
        break;
      }
      case 4:  // a check sum that lies
        for (int i = 0; i < 4; ++i) bytes[bytes.size() - 8 + i] = char(pick(256));
        break;
      case 5:  // something appended: a few bytes, the same cache again, or another library's
        bytes += pick(3) == 0 ? std::string(1 + pick(64), char(pick(256))) : pick(2) ? written.packed : foreign.packed;
        break;
      case 6: {  // a stretch repeated elsewhere
        const std::size_t from = pick(bytes.size()), length = 1 + pick(std::min<std::size_t>(4096, bytes.size() - from));
        bytes.insert(pick(bytes.size()), bytes.substr(from, length));
        break;
      }
      case 7: {  // entries repeated, left out, or of another library, packed anew as a whole
        std::vector<std::string> lines;
        for (const auto& line : written.lines) {
          if (pick(50) == 0) continue;
          lines.push_back(line.entry);
          if (pick(50) == 0) lines.push_back(line.entry);
          if (pick(50) == 0) lines.push_back(foreign.lines[pick(foreign.lines.size())].entry);
        }
        bytes = gzip(in_lines(lines), 1);
        tampered = true;
        break;
      }
      case 8:  // an older version's plain text, as written or with a bit flipped in a title
        bytes = written.text;
        if (pick(2)) {
          const std::size_t title = bytes.find("Budget review ", pick(bytes.size() - 100));
          if (title != std::string::npos) bytes[title + 14] ^= char(1 << pick(3));
        }
        plain = true;
        break;
      default:  // a bomb: far more than the library can need, from a small file
        bytes = bomb();
        break;
    }
    const std::string stored = plain ? bytes : base64_of(bytes);
    // The library as listed now: the calls written, or far fewer (deleted since).
    const std::size_t calls = pick(4) ? written.lines.size() : 1 + pick(200);
    const std::size_t most = std::max(cache_bound(stored.size(), calls), stored.size()) + kMiB;
    AllocationWatch watch;
    const Parts parts = parts_of(stored, calls);
    const std::size_t largest = watch.largest();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", damaged file " + std::to_string(run) + " of kind " +
                 std::to_string(kind));
    if (watch.works()) EXPECT_LE(largest, most) << "asked for more memory at once than the library can need";
    std::size_t wrong = 0;
    for (const auto& head : parts.raw) {
      const auto as_written = [&](const Library& library) {
        auto found = library.by_path.find(head.path);
        return found != library.by_path.end() && found->second->head == head.head && found->second->stamp == head.stamp;
      };
      if (!as_written(written) && !(tampered && as_written(foreign))) ++wrong;
    }
    ASSERT_EQ(wrong, 0u) << "heads handed out that were never written, of " << parts.raw.size();
    if (plain) {
      EXPECT_FALSE(parts.result.has_value() || !parts.raw.empty()) << "a plain cache is no cache";
    }
    if (parts.result && !tampered) {
      EXPECT_EQ(parts.raw.size(), written.lines.size()) << "a whole cache read whole";
    }
  }
}

// Another version (a plain one, which no check sum guards, among them), another kind of file, or a damaged
// one: nothing is taken from it, and the page makes the cache anew.
TEST(HeadCacheFile, RefusesWhatIsNoHeadCacheOfThisVersion) {
  const std::string lines = in_lines({R"({"size":1,"modifiedMs":2,"changedMs":3,"call":{"id":"a"}})"});
  const std::string bytes = gzip(lines);
  for (const std::string& stored : {
           lines,
           std::string(9 * kMiB, ' '),
           packed(R"({"version":2,"heads":[]})"),
           packed(R"({"heads":[]})"),
           packed(R"({"version":1,"heads":{}})"),
           std::string("not a cache"),
           std::string("H4sI!not base64"),
           packed(lines).substr(0, 40),
           base64_of(bytes.substr(0, bytes.size() - 12)),
           packed(lines + "\x80"),
       }) {
    auto heads = read_head_cache(stored, 100);
    const std::string named = stored.substr(0, 80);
    EXPECT_FALSE(heads.has_value()) << named;
    const Parts parts = parts_of(stored);
    EXPECT_FALSE(parts.result.has_value()) << named;
    EXPECT_EQ(parts.parts, 0u) << named;
  }
}

TEST(HeadCacheFile, RefusesAFileThatUnpacksPastWhatTheLibraryCanNeed) {
  // A few kilobytes that unpack to more than any library of one call may keep (8 MiB at least).
  const std::string bomb = packed(std::string(9 * kMiB, ' '));
  ASSERT_LT(bomb.size(), 64 * 1024u);
  std::string lying = gzip(std::string(9 * kMiB, ' '));
  lying.replace(lying.size() - 4, 4, std::string("\x00\x10\x00\x00", 4));
  // Packed, and packed with a trailer that tells a smaller size than it unpacks to.
  for (const std::string& stored : {bomb, base64_of(lying)}) {
    auto heads = read_head_cache(stored, 1);
    ASSERT_FALSE(heads.has_value());
    EXPECT_EQ(heads.error(), "The cache file holds more than the library can need.");
    const Parts parts = parts_of(stored, 1);
    ASSERT_FALSE(parts.result.has_value());
    EXPECT_EQ(parts.result.error(), "The cache file holds more than the library can need.");
  }

  // The bound: 8 MiB in any library, else 64 KiB a call and at most 256 times the stored size.
  EXPECT_EQ(cache_bound(1000, 0), 8 * kMiB);
  EXPECT_EQ(cache_bound(kMiB, 1000), 1000 * 64 * 1024u);
  EXPECT_EQ(cache_bound(100 * 1024, 1'000'000), 25 * kMiB);
  EXPECT_EQ(cache_bound(SIZE_MAX / 2, SIZE_MAX / 2), SIZE_MAX);
}

}  // namespace
}  // namespace norvu::testing
