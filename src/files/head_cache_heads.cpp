#include "files/head_cache_heads.h"

#include <libdeflate.h>

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "files/call_head_text.h"
#include "files/file_base64.h"
#include "files/large_pages.h"

namespace norvu {

namespace {

// gzip's magic number and deflate method, as base64: where a packed cache file starts (never a JSON text).
constexpr std::string_view kPacked = "H4sI";
constexpr std::string_view kSpoiled = "The cache file holds more than the library can need.";

// The layout the page writes: a head a line between this header and footer.
constexpr std::string_view kHeader = "{\"version\":1,\"heads\":[\n";
constexpr std::string_view kFooter = "\n]}";
constexpr std::string_view kSeparator = ",\n";
constexpr std::uint64_t kVersion = 1;
// Integers a page's number holds exactly.
constexpr std::uint64_t kMostSafeInteger = (std::uint64_t{1} << 53) - 1;

// The unpacked size a gzip member's trailer tells (modulo 4 GiB), or nothing for a file too short to be one.
std::optional<std::size_t> told_size(std::string_view packed) {
  if (packed.size() < 18) return std::nullopt;
  const auto* tail = reinterpret_cast<const unsigned char*>(packed.data() + packed.size() - 4);
  return tail[0] | tail[1] << 8 | tail[2] << 16 | std::size_t{tail[3]} << 24;
}

std::expected<std::string, std::string> gunzip(std::string_view packed, std::size_t most) {
  // gzip's trailer ends with the unpacked size (modulo 4 GiB): the file is unpacked into exactly that much
  // room, never more than the bound, in one go (libdeflate, several times faster than zlib's stream). A
  // file that unpacks to more than it says, a bomb among them, does not fit and is refused.
  const auto size = told_size(packed);
  if (!size) return std::unexpected("the cache file is damaged");
  const std::size_t told = *size;
  if (told > most) return std::unexpected(std::string(kSpoiled));
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> unpacker(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!unpacker) return std::unexpected("the cache file cannot be unpacked");
  std::string out;
  // With the parser's padding past the text, so that its lines are parsed where they lie.
  out.reserve(told + simdjson::SIMDJSON_PADDING);
  // 100,000 calls' heads are 45,000 small pages.
  prefer_large_pages(out.data(), out.capacity());
  std::size_t read = 0, written = 0;
  libdeflate_result result = LIBDEFLATE_BAD_DATA;
  // Written by the unpacker alone, never cleared first: 100,000 calls' heads are 180 MB.
  out.resize_and_overwrite(told, [&](char* room, std::size_t size) {
    result = libdeflate_gzip_decompress_ex(unpacker.get(), packed.data(), packed.size(), room, size, &read, &written);
    return result == LIBDEFLATE_SUCCESS ? written : 0;
  });
  if (result == LIBDEFLATE_INSUFFICIENT_SPACE) return std::unexpected(std::string(kSpoiled));
  // One gzip member, whole, and nothing after it, as the page's compressor writes.
  if (result != LIBDEFLATE_SUCCESS || read != packed.size() || written != told)
    return std::unexpected("the cache file is damaged");
  return out;
}

// A whole number the page keeps as one (what `Number.isSafeInteger` takes, written as an integer).
std::optional<std::uint64_t> count_of(simdjson::ondemand::value value) {
  std::uint64_t number = 0;
  if (value.get_uint64().get(number) != simdjson::SUCCESS || number > kMostSafeInteger) return std::nullopt;
  return number;
}

class Reader {
 public:
  // One entry ({size, modifiedMs, changedMs, call}) of a document held in a padded buffer.
  std::optional<CachedCallHead> entry(simdjson::ondemand::object object) {
    std::uint64_t size = 0, modified = 0, changed = 0;
    bool has_changed = false;
    std::string_view call;
    // Members in any order, each once; anything else in an entry is passed by.
    for (auto field : object) {
      std::string_view key;
      if (field.unescaped_key().get(key) != simdjson::SUCCESS) return std::nullopt;
      simdjson::ondemand::value value;
      if (field.value().get(value) != simdjson::SUCCESS) return std::nullopt;
      if (key == "call") {
        simdjson::ondemand::object members;
        if (value.get_object().get(members) != simdjson::SUCCESS || members.raw_json().get(call) != simdjson::SUCCESS)
          return std::nullopt;
        continue;
      }
      std::uint64_t* number = key == "size"         ? &size
                              : key == "modifiedMs" ? &modified
                              : key == "changedMs"  ? &changed
                                                    : nullptr;
      if (number == nullptr) continue;
      if (number == &changed) has_changed = true;
      auto count = count_of(value);
      if (!count) return std::nullopt;
      *number = *count;
    }
    // A stamp without its change time (an older page's) is no stamp: that call is read from its file. A change
    // time of 0, where the file system keeps none, is kept as it is: it matches only a file that still says 0.
    if (call.empty() || !has_changed || call.size() > kMaxCallHeadBytes) return std::nullopt;
    // The call checked whole, as the call files' heads are (any member names, numbers the page can hold),
    // where it lies: the buffer is padded past its end.
    simdjson::dom::element head;
    std::string_view id;
    if (calls_.parse(call.data(), call.size(), false).get(head) != simdjson::SUCCESS ||
        head["id"].get_string().get(id) != simdjson::SUCCESS || id.empty() || id.front() == '.' ||
        id.find('/') != std::string_view::npos || id.find('\0') != std::string_view::npos)
      return std::nullopt;
    return CachedCallHead{"calls/" + std::string(id) + "/call.json", call,
                          FileStatEntry{.modified_ms = modified, .size = size, .changed_ms = changed}};
  }

  // An entry written on a line of its own, in a buffer readable up to `end` (at least the parser's padding
  // past the line).
  std::optional<CachedCallHead> line(std::string_view text, const char* end) {
    simdjson::ondemand::document doc;
    if (entries_.iterate(text.data(), text.size(), static_cast<std::size_t>(end - text.data())).get(doc) !=
        simdjson::SUCCESS)
      return std::nullopt;
    simdjson::ondemand::object object;
    if (doc.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    return entry(object);
  }

  // A cache in any other JSON layout (reformatted by hand, say): the whole document at once, held in a
  // buffer padded past its `length`.
  std::expected<std::vector<CachedCallHead>, std::string> document(const std::string& text, std::size_t length) {
    simdjson::ondemand::document doc;
    simdjson::ondemand::object root;
    if (entries_.iterate(text.data(), length, text.size()).get(doc) != simdjson::SUCCESS ||
        doc.get_object().get(root) != simdjson::SUCCESS)
      return std::unexpected("the cache file is not a head cache");
    std::optional<std::uint64_t> version;
    std::vector<CachedCallHead> heads;
    bool listed = false;
    for (auto field : root) {
      std::string_view key;
      simdjson::ondemand::value value;
      if (field.unescaped_key().get(key) != simdjson::SUCCESS || field.value().get(value) != simdjson::SUCCESS)
        return std::unexpected("the cache file is not a head cache");
      if (key == "version") {
        version = count_of(value);
      } else if (key == "heads") {
        simdjson::ondemand::array entries;
        if (value.get_array().get(entries) != simdjson::SUCCESS)
          return std::unexpected("the cache file is not a head cache");
        for (auto item : entries) {
          simdjson::ondemand::object object;
          if (item.get_object().get(object) != simdjson::SUCCESS) continue;
          if (auto read = entry(object)) heads.push_back(std::move(*read));
        }
        listed = true;
      }
    }
    if (!listed || version != kVersion) return std::unexpected("the cache file is not a head cache");
    return heads;
  }

 private:
  simdjson::ondemand::parser entries_;
  simdjson::dom::parser calls_;
};

// Lines read on a few threads side by side, each its own stretch of the text: a start of 100,000 calls
// reads them while the page loads.
constexpr std::size_t kReaders = 3;
constexpr std::size_t kBytesPerReader = 4 * 1024 * 1024;
// A head is rarely shorter, so that a stretch's heads seldom outgrow the room made for them.
constexpr std::size_t kShortestHeadBytes = 512;

// The heads of the entries written a line each, read where they lie in a buffer readable up to `end` (at
// least the parser's padding past the text).
std::vector<CachedCallHead> read_lines(std::string_view entries, const char* end) {
  const std::size_t readers = std::clamp<std::size_t>(entries.size() / kBytesPerReader, 1, kReaders);
  // Each stretch ends at a line's end: where the one before it ends, past the separator that follows.
  std::vector<std::size_t> bounds{0};
  for (std::size_t part = 1; part < readers; ++part) {
    const std::size_t at = entries.find(kSeparator, std::max(bounds.back(), entries.size() * part / readers));
    bounds.push_back(at == std::string_view::npos ? entries.size() : at + kSeparator.size());
  }
  bounds.push_back(entries.size());
  std::vector<std::vector<CachedCallHead>> parts(readers);
  const auto read_part = [&](std::size_t part) {
    Reader reader;
    std::string_view rest = entries.substr(bounds[part], bounds[part + 1] - bounds[part]);
    parts[part].reserve(rest.size() / kShortestHeadBytes + 1);
    while (!rest.empty()) {
      const std::size_t stop = rest.find(kSeparator);
      if (auto read = reader.line(rest.substr(0, stop), end)) parts[part].push_back(std::move(*read));
      if (stop == std::string_view::npos) break;
      rest.remove_prefix(stop + kSeparator.size());
    }
  };
  {
    std::vector<std::jthread> threads;
    for (std::size_t part = 1; part < readers; ++part) threads.emplace_back(read_part, part);
    read_part(0);
  }
  std::size_t count = 0;
  for (const auto& part : parts) count += part.size();
  std::vector<CachedCallHead> heads;
  heads.reserve(count);
  prefer_large_pages(reinterpret_cast<const char*>(heads.data()), count * sizeof(CachedCallHead));
  for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(heads));
  return heads;
}

std::expected<std::string, std::string> unpack(std::string_view stored, const std::function<std::size_t()>& calls) {
  // The page packs this file however short, so that gzip's check sum guards every head in it; a plain one (an
  // older version's) has no check at all, and one flipped bit in it would list a title no file holds.
  if (!stored.starts_with(kPacked)) return std::unexpected("the head cache is not packed");
  // The library's calls are counted (the calls folder listed) only for a file past the floor.
  auto packed = decode_base64_strict(stored);
  if (!packed) return std::unexpected("the cache file is damaged");
  const auto told = told_size(*packed);
  if (!told) return std::unexpected("the cache file is damaged");
  // Room is made for no more than the bound: a trailer may tell any size up to 4 GiB.
  return gunzip(*packed, *told <= kCacheFloorBytes ? kCacheFloorBytes : cache_bound(stored.size(), calls()));
}

}  // namespace

std::size_t cache_bound(std::size_t stored, std::size_t calls) {
  const std::size_t by_ratio = stored > SIZE_MAX / kCacheMostRatio ? SIZE_MAX : stored * kCacheMostRatio;
  const std::size_t by_calls = calls > SIZE_MAX / kCacheBytesPerCall ? SIZE_MAX : calls * kCacheBytesPerCall;
  return std::max(kCacheFloorBytes, std::min(by_ratio, by_calls));
}

std::size_t cache_stored_bound(std::size_t calls) {
  return std::max(kCacheFloorBytes, calls > SIZE_MAX / kCacheBytesPerCall ? SIZE_MAX : calls * kCacheBytesPerCall);
}

std::expected<HeadCache, std::string> read_head_cache(std::string_view stored, std::size_t calls) {
  return read_head_cache(stored, [calls] { return calls; });
}

std::expected<HeadCache, std::string> read_head_cache(std::string_view stored,
                                                      const std::function<std::size_t()>& calls) {
  auto unpacked = unpack(stored, calls);
  if (!unpacked) return std::unexpected(unpacked.error());
  // The heads are read where they lie: the text is kept with them, padded for the parser past its end.
  const std::size_t length = unpacked->size();
  unpacked->append(simdjson::SIMDJSON_PADDING, '\0');
  HeadCache cache{std::make_shared<const std::string>(std::move(*unpacked)), {}};
  const std::string& text = *cache.text;
  const std::string_view all(text.data(), length);
  if (length < kHeader.size() + kFooter.size() || !all.starts_with(kHeader) || !all.ends_with(kFooter)) {
    auto heads = Reader().document(text, length);
    if (!heads) return std::unexpected(heads.error());
    cache.heads = std::move(*heads);
    return cache;
  }
  cache.heads = read_lines(all.substr(kHeader.size(), length - kHeader.size() - kFooter.size()),
                           text.data() + text.size());
  return cache;
}

std::expected<void, std::string> read_head_cache_in_parts(std::string_view stored,
                                                          const std::function<std::size_t()>& calls,
                                                          const HeadCachePart& part) {
  // Nothing is handed out before the whole file has passed every check: a part of a file whose check sum,
  // size or trailer turns out wrong may hold a head that was never written (one flipped bit in a title).
  auto whole = read_head_cache(stored, calls);
  if (!whole) return std::unexpected(whole.error());
  part(std::move(*whole));
  return {};
}

}  // namespace norvu
