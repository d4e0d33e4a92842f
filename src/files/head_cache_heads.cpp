#include "files/head_cache_heads.h"

#include <libdeflate.h>
#include <zlib.h>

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
      auto count = count_of(value);
      if (!count) return std::nullopt;
      *number = *count;
    }
    // A stamp without its change time never matches a file's stamp now: that call is read from its file.
    if (call.empty() || changed == 0 || call.size() > kMaxCallHeadBytes) return std::nullopt;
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
  if (!stored.starts_with(kPacked)) {
    if (stored.size() > cache_bound(stored.size(), calls())) return std::unexpected(std::string(kSpoiled));
    return std::string(stored);
  }
  auto packed = decode_base64_strict(stored);
  if (!packed) return std::unexpected("the cache file is damaged");
  return gunzip(*packed, cache_bound(stored.size(), calls()));
}

// How much is unpacked between two looks for whole lines to hand out.
constexpr std::size_t kUnpackStep = 4 * 1024 * 1024;

// A packed head cache unpacked a step at a time (zlib's stream) into room for exactly what its trailer tells,
// its whole lines read and handed out after each step. The bound by the library's calls needs the calls
// folder's listing: it is asked for only once the text outgrows the floor, by when the first heads are out.
class PartsReader {
 public:
  PartsReader(std::string_view packed, std::size_t stored, const std::function<std::size_t()>& calls,
              const HeadCachePart& part)
      : packed_(packed), stored_(stored), calls_(calls), part_(part) {}

  std::expected<void, std::string> read() {
    const auto told = told_size(packed_);
    if (!told) return std::unexpected("the cache file is damaged");
    told_ = *told;
    if (told_ > cache_bound(stored_, SIZE_MAX)) return std::unexpected(std::string(kSpoiled));
    z_stream stream{};
    // 16 + the largest window: a gzip member, its header and trailer (CRC and size) checked.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::unexpected("the cache file cannot be unpacked");
    std::expected<void, std::string> result;
    auto text = std::make_shared<std::string>();
    // Room for one byte more than told, so that a file that unpacks to more shows it, and the parser's padding.
    const std::size_t room_size = told_ + 1 + simdjson::SIMDJSON_PADDING;
    text->reserve(room_size);
    prefer_large_pages(text->data(), text->capacity());
    // Written by the unpacker alone, never cleared first; the heads handed out lie in what is written, which
    // stays where it is.
    text->resize_and_overwrite(room_size, [&](char* room, std::size_t) {
      result = unpack_into(stream, room, text);
      return result ? told_ : 0;
    });
    inflateEnd(&stream);
    return result;
  }

 private:
  std::expected<void, std::string> unpack_into(z_stream& stream, char* room, const std::shared_ptr<std::string>& text) {
    // zlib counts in 32 bits: a packed file of 4 GiB or more is no cache the page writes.
    if (packed_.size() > UINT32_MAX) return std::unexpected(std::string(kSpoiled));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed_.data()));
    stream.avail_in = static_cast<uInt>(packed_.size());
    // The parser reads past a line's end, up to the padding past the room: all of it is the text's own memory.
    const char* end = room + told_ + 1 + simdjson::SIMDJSON_PADDING;
    std::size_t written = 0;
    for (;;) {
      const std::size_t step = std::min(told_ + 1 - written, kUnpackStep);
      stream.next_out = reinterpret_cast<Bytef*>(room + written);
      stream.avail_out = static_cast<uInt>(step);
      const int status = inflate(&stream, Z_NO_FLUSH);
      written += step - stream.avail_out;
      if (written > told_ || !within_calls_bound(written)) return std::unexpected(std::string(kSpoiled));
      const bool ended = status == Z_STREAM_END;
      if (!ended && status != Z_OK) return std::unexpected("the cache file is damaged");
      // One gzip member, whole, and nothing after it, as the page's compressor writes.
      if (ended && (stream.avail_in != 0 || written != told_)) return std::unexpected("the cache file is damaged");
      if (ended) {
        std::memset(room + written, 0, end - (room + written));
        return hand_out_rest(std::string_view(room, written), end, text);
      }
      hand_out_lines(std::string_view(room, written), end, text);
    }
  }

  bool within_calls_bound(std::size_t written) {
    if (written <= kCacheFloorBytes) return true;
    if (!calls_bound_) calls_bound_ = cache_bound(stored_, calls_());
    return told_ <= *calls_bound_;
  }

  // The whole lines written since the last part, as a part of their own.
  void hand_out_lines(std::string_view written, const char* end, const std::shared_ptr<std::string>& text) {
    if (!lines_) {
      if (written.size() < kHeader.size()) return;
      lines_ = written.starts_with(kHeader);
      read_up_to_ = kHeader.size();
    }
    if (!*lines_) return;
    const std::size_t last = written.rfind(kSeparator);
    if (last == std::string_view::npos || last < read_up_to_) return;
    hand_out(written.substr(read_up_to_, last - read_up_to_), end, text);
    read_up_to_ = last + kSeparator.size();
  }

  // What is left once the whole file is written: its last lines, or a cache in another layout read whole.
  std::expected<void, std::string> hand_out_rest(std::string_view all, const char* end,
                                                 const std::shared_ptr<std::string>& text) {
    if (!lines_) lines_ = all.size() >= kHeader.size() && all.starts_with(kHeader);
    if (*lines_ && all.size() >= read_up_to_ + kFooter.size() && all.ends_with(kFooter)) {
      hand_out(all.substr(read_up_to_, all.size() - kFooter.size() - read_up_to_), end, text);
      return {};
    }
    // A text that starts as the page writes it but does not end so is damaged once lines were handed out;
    // before, it is read whole, as any other layout.
    if (*lines_ && handed_out_) return std::unexpected("the cache file is not a head cache");
    // Its heads lie in a text of their own, as the parser wants it whole and padded.
    auto whole = std::make_shared<std::string>(all);
    whole->append(simdjson::SIMDJSON_PADDING, '\0');
    auto heads = Reader().document(*whole, all.size());
    if (!heads) return std::unexpected(heads.error());
    part_(HeadCache{std::move(whole), std::move(*heads)});
    return {};
  }

  void hand_out(std::string_view lines, const char* end, const std::shared_ptr<std::string>& text) {
    auto heads = read_lines(lines, end);
    handed_out_ = true;
    if (!heads.empty()) part_(HeadCache{text, std::move(heads)});
  }

  std::string_view packed_;
  std::size_t stored_;
  const std::function<std::size_t()>& calls_;
  const HeadCachePart& part_;
  std::size_t told_ = 0;
  std::optional<std::size_t> calls_bound_;
  std::optional<bool> lines_;  // whether the text is laid out a head a line, once its start is written
  std::size_t read_up_to_ = 0;
  bool handed_out_ = false;
};

}  // namespace

std::size_t cache_bound(std::size_t stored, std::size_t calls) {
  const std::size_t by_ratio = stored > SIZE_MAX / kCacheMostRatio ? SIZE_MAX : stored * kCacheMostRatio;
  const std::size_t by_calls = calls > SIZE_MAX / kCacheBytesPerCall ? SIZE_MAX : calls * kCacheBytesPerCall;
  return std::max(kCacheFloorBytes, std::min(by_ratio, by_calls));
}

std::expected<std::string, std::string> unpack_cache_text(std::string_view stored, std::size_t calls) {
  return unpack(stored, [calls] { return calls; });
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
  if (!stored.starts_with(kPacked)) {
    auto whole = read_head_cache(stored, calls);
    if (!whole) return std::unexpected(whole.error());
    part(std::move(*whole));
    return {};
  }
  auto packed = decode_base64_strict(stored);
  if (!packed) return std::unexpected("the cache file is damaged");
  return PartsReader(*packed, stored.size(), calls, part).read();
}

}  // namespace norvu
