#pragma once
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_store.h"

namespace norvu {

// Whatever the library, a cache file may hold this much (bytes, as unpacked)…
inline constexpr std::size_t kCacheFloorBytes = 8 * 1024 * 1024;
// …beyond it this much a listed call, and never more than this many times its stored text. The page's
// own reader of cache files holds its files to the same bound (cacheText.ts).
inline constexpr std::size_t kCacheBytesPerCall = 64 * 1024;
inline constexpr std::size_t kCacheMostRatio = 256;

// The most a cache file of `stored` bytes may unpack to in a library of `calls` calls: past it the file is
// spoiled (a gzip bomb unpacks a thousand times its size) and is refused before it is unpacked further.
std::size_t cache_bound(std::size_t stored, std::size_t calls);

// The most a cache file of a library of `calls` calls may hold as stored: a file past it unpacks past
// `cache_bound` whatever it holds, and is refused by its size before it is read.
std::size_t cache_stored_bound(std::size_t calls);

// A head kept in the page's head cache: the call file's path as the page asks for it
// ("calls/<id>/call.json"), the head's JSON text (checked as a call file's head is), and the stamp its file
// had when it was read.
struct CachedCallHead {
  std::string path;
  std::string_view head;
  FileStatEntry stamp;
};

// The heads of a head cache, each where it lies in the cache's unpacked text, which they keep: 100,000
// calls' heads are one buffer rather than as many of their own, made and returned as one.
struct HeadCache {
  std::shared_ptr<const std::string> text;
  std::vector<CachedCallHead> heads;
};

// The heads of a head cache file (as stored: gzip as base64) of a library of `calls` calls, each checked
// as the page checks them: a whole number size and times, a change time, a call object with a plain id.
// An entry that fails is left out (its call is read from its file); a file that is not packed (an older
// version's, with no check sum), not a head cache of this format, or is spoiled, is an error (every call is
// read from its file, and the cache written anew).
std::expected<HeadCache, std::string> read_head_cache(std::string_view stored, std::size_t calls);
// The same, the library's calls counted only when the bound is needed (once the file's base64 is undone), so
// that the file can be read while the calls folder is still being listed.
std::expected<HeadCache, std::string> read_head_cache(std::string_view stored,
                                                      const std::function<std::size_t()>& calls);

// The same, handed to `part` once the whole file has passed every check (a packed file's check sum, its size
// and its trailer): a head from a file that fails any of them is never handed out, as a part of it that
// reads well may still hold a head that was never written.
using HeadCachePart = std::function<void(HeadCache&&)>;
std::expected<void, std::string> read_head_cache_in_parts(std::string_view stored,
                                                          const std::function<std::size_t()>& calls,
                                                          const HeadCachePart& part);

}  // namespace norvu
