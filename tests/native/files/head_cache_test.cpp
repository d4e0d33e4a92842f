#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/head_cache_heads.h"
#include "screen/screenshot_encoding.h"
#include "text/json.h"

namespace norvu::testing {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

std::string gzip(std::string_view text) {
  libdeflate_compressor* packer = libdeflate_alloc_compressor(9);
  std::string out(libdeflate_gzip_compress_bound(packer, text.size()), '\0');
  out.resize(libdeflate_gzip_compress(packer, text.data(), text.size(), out.data(), out.size()));
  libdeflate_free_compressor(packer);
  EXPECT_FALSE(out.empty());
  return out;
}

// As the page keeps a large cache file: gzip, as base64.
std::string packed(std::string_view text) {
  const std::string bytes = gzip(text);
  return base64_encode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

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

// What the reader by parts handed out, as read, and how it ended.
struct Parts {
  std::expected<void, std::string> result;
  std::vector<Read> heads;
  std::size_t parts = 0;
  std::size_t counted_before_first = 0;  // how often the calls were counted before the first part
};

Parts parts_of(std::string_view stored, std::size_t calls = 100) {
  Parts out;
  std::size_t counted = 0;
  out.result = read_head_cache_in_parts(
      stored, [&] { return ++counted, calls; },
      [&](HeadCache&& part) {
        if (out.parts++ == 0) out.counted_before_first = counted;
        for (auto& head : part.heads) out.heads.push_back({head.path, Json::parse(head.head), head.stamp});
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
  EXPECT_EQ(parts.heads, out) << "read in parts";
  return out;
}

// Each entry is checked as the page checks it; one that fails is left out (its call is read from its
// file), whatever the cache's layout and whether it is packed.
TEST(HeadCacheFile, ReadsTheHeadsOfEveryLayoutThePageWrites) {
  const std::vector<std::string> good = {
      R"({"size":10,"modifiedMs":20,"changedMs":30,"call":{"id":"a","title":"Café","lines":[],"suggestions":[]}})",
      R"({"call":{"title":"b","id":"b"},"changedMs":3,"modifiedMs":2,"size":1,"later":true})",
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
  };
  std::vector<std::string> lines = bad;
  lines.insert(lines.begin() + 3, good[0]);
  lines.push_back(good[1]);
  lines.push_back(R"({"size":1,"modifiedMs":2,)");  // a line cut short
  EXPECT_EQ(heads_of(in_lines(lines)), expected);
  EXPECT_EQ(heads_of(packed(in_lines(lines))), expected);

  // Reformatted by hand: the whole document is read (without the lines that are not JSON).
  Json document = {{"version", 1}, {"heads", Json::array()}};
  for (const auto& entry : lines)
    if (Json::accept(entry)) document["heads"].push_back(Json::parse(entry));
  EXPECT_EQ(heads_of(document.dump(2)), expected);
  EXPECT_EQ(heads_of(packed(document.dump(2))), expected);
  EXPECT_EQ(heads_of(in_lines({})), std::vector<Read>{});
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
  auto heads = read_head_cache(text, 20'000);
  ASSERT_TRUE(heads.has_value()) << heads.error();
  std::vector<std::string> read;
  for (const auto& head : heads->heads) read.push_back(head.path);
  EXPECT_EQ(read, paths);
}

// A large packed cache is handed out a part at a time as it is unpacked, in its order: its first heads do
// not wait for the calls to be counted (the calls folder's listing), which bounds only what lies past the
// floor. A part handed out stands when the file turns out damaged or spoiled further on.
TEST(HeadCacheFile, HandsOutALargePackedCacheAPartAtATime) {
  std::vector<std::string> lines;
  std::vector<Read> expected;
  for (std::size_t i = 0; i < 12'000; ++i) {
    const std::string id = "c" + std::to_string(i);
    const std::string call = R"({"id":")" + id + R"(","notes":")" + std::string(1 + i * 7919 % 3000, 'x') + R"("})";
    lines.push_back(R"({"size":)" + std::to_string(i) + R"(,"modifiedMs":2,"changedMs":3,"call":)" + call + "}");
    expected.push_back({"calls/" + id + "/call.json", Json::parse(call), {2, i, 3}});
  }
  const std::string text = in_lines(lines);
  ASSERT_GT(text.size(), 12 * kMiB) << "past the floor, in several steps";
  Parts parts = parts_of(packed(text), 20'000);
  ASSERT_TRUE(parts.result.has_value()) << parts.result.error();
  EXPECT_EQ(parts.heads, expected);
  EXPECT_GT(parts.parts, 2u);
  EXPECT_EQ(parts.counted_before_first, 0u) << "the first heads wait for no listing";

  // Damaged at its end (its check sum): every part but the last was handed out.
  std::string bytes = gzip(text);
  bytes[bytes.size() - 8] ^= 1;
  parts = parts_of(base64_encode(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), 20'000);
  ASSERT_FALSE(parts.result.has_value());
  EXPECT_GT(parts.heads.size(), 0u);
  EXPECT_LT(parts.heads.size(), expected.size());
  EXPECT_EQ(parts.heads, std::vector<Read>(expected.begin(), expected.begin() + parts.heads.size()));

  // More than a library of 10 calls can need: what lies within the floor was handed out, nothing past it.
  parts = parts_of(packed(text), 10);
  ASSERT_FALSE(parts.result.has_value());
  EXPECT_EQ(parts.result.error(), "The cache file holds more than the library can need.");
  EXPECT_GT(parts.heads.size(), 0u);
  EXPECT_LT(parts.heads.size(), expected.size() * 3 / 4);
}

// Another version, another kind of file, or a damaged one: nothing is taken from it, and the page makes
// the cache anew.
TEST(HeadCacheFile, RefusesWhatIsNoHeadCacheOfThisVersion) {
  const std::string lines = in_lines({R"({"size":1,"modifiedMs":2,"changedMs":3,"call":{"id":"a"}})"});
  const std::string bytes = gzip(lines);
  for (const std::string& stored : {
           std::string(R"({"version":2,"heads":[]})"),
           std::string(R"({"heads":[]})"),
           std::string(R"({"version":1,"heads":{}})"),
           std::string("not a cache"),
           std::string("H4sI!not base64"),
           packed(lines).substr(0, 40),
           base64_encode(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 12)),
           packed(lines + "\x80"),
       }) {
    auto heads = read_head_cache(stored, 100);
    EXPECT_FALSE(heads.has_value()) << stored;
    const Parts parts = parts_of(stored);
    EXPECT_FALSE(parts.result.has_value()) << stored;
    EXPECT_EQ(parts.parts, 0u) << stored;
  }
}

TEST(HeadCacheFile, RefusesAFileThatUnpacksPastWhatTheLibraryCanNeed) {
  // A few kilobytes that unpack to more than any library of one call may keep (8 MiB at least).
  const std::string bomb = packed(std::string(9 * kMiB, ' '));
  ASSERT_LT(bomb.size(), 64 * 1024u);
  std::string lying = gzip(std::string(9 * kMiB, ' '));
  lying.replace(lying.size() - 4, 4, std::string("\x00\x10\x00\x00", 4));
  // As it is, packed, and packed with a trailer that tells a smaller size than it unpacks to.
  for (const std::string& stored : {bomb, std::string(9 * kMiB, ' '),
                                    base64_encode(std::vector<std::uint8_t>(lying.begin(), lying.end()))}) {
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
