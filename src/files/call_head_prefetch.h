#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/call_head_text.h"
#include "files/data_tree.h"
#include "files/file_store.h"
#include "files/head_cache_heads.h"

namespace norvu {

// The page's cache of every call's head, in the cache folder.
inline constexpr std::string_view kHeadCacheName = "call-heads.json";

// Call files' heads read ahead while the program starts. Without the head cache (a first start, an upgrade,
// a lost cache) the page reads every call's head once, and only once its page has loaded; the program reads
// them meanwhile on threads of its own, and the page's reads take what was read ahead. A head is handed
// out once, and only while its file still has the size and time it was read at; a path the page asks for
// before it was read ahead is left to the page.
class CallHeadPrefetch {
 public:
  // Heads kept waiting for the page at most: there the reading ahead waits until the page takes some.
  static constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;

  // A folder whose change time is this close to when it was listed may have changed again within the same
  // tick of the file system's clock, which would leave its change time as it was: a tick is a few
  // milliseconds on Linux's own file systems, and far less than this on the others it mounts.
  static constexpr std::chrono::nanoseconds kSettled = std::chrono::seconds(1);

  // The page keeps a head only under a stamp that tells every later edit apart, judged by when it asked for
  // the head: a file system may keep times in steps of up to 2 s, so a file whose last change was that close
  // to the read may change again without its stamp showing it. A head read ahead was read before the page
  // asked; one read this close to its file's last change is left to the page, which reads it itself.
  static constexpr std::chrono::nanoseconds kStampSettled = std::chrono::seconds(3);

  // The clock the reads are judged by (the system's; a test's own).
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit CallHeadPrefetch(std::chrono::nanoseconds settled = kSettled,
                            std::chrono::nanoseconds stamp_settled = kStampSettled, std::size_t max_bytes = kMaxBytes,
                            Clock clock = std::chrono::system_clock::now)
      : settled_(settled), stamp_settled_(stamp_settled), max_bytes_(max_bytes), clock_(std::move(clock)) {}
  ~CallHeadPrefetch();
  CallHeadPrefetch(const CallHeadPrefetch&) = delete;
  CallHeadPrefetch& operator=(const CallHeadPrefetch&) = delete;

  // Starts reading the heads of "calls/<id>/call.json" under `data` on `threads` threads. When `head_cache`
  // (the page's cache of every head) exists, its heads are what is read ahead, and only the calls it does
  // not hold are read from their files: a start with the cache reads only the calls changed since, and the
  // page takes the cached heads as it would heads read from files. The cache is read beside the listing of
  // the calls folder. Once only.
  void start(const DataFolder& data, const std::filesystem::path& head_cache, unsigned threads = 2);

  // The heads of a head cache for a library of as many calls as `calls()` tells (asked only when needed, as
  // the calls folder may still be being listed), handed to `part` in the cache's order once the whole file
  // has passed its checks; an error, and no part, when the cache cannot be read.
  using CacheReader = std::function<std::expected<void, std::string>(const std::function<std::size_t()>& calls,
                                                                     const HeadCachePart& part)>;
  // The same with a head cache read by `read_cache`.
  void start(const DataFolder& data, CacheReader read_cache, unsigned threads = 2);

  // A head as read ahead, with its file's size and time when it was read; `cached` when it came from the
  // head cache (its stamp is the one the cache kept it under).
  struct Head {
    CallHeadText head;
    FileStatEntry stamp;
    bool cached = false;
  };

  // How many heads the head cache held (at once without a start or a cache; else once it is read); nothing
  // when this start found no head cache it could read. Asked once the page has read every listed call:
  // the cached heads it did not take (a call deleted meanwhile, say) are let go then, and with them the
  // cache's text.
  std::optional<std::size_t> cached_heads();

  // The head read ahead for `data_path`, when its file (looked up through `data`) is unchanged since. While
  // the head cache is read, this waits for it: its heads are at hand far sooner than the page reads files.
  std::optional<Head> take(DataWalker& data, const std::string& data_path);

  // A cached head handed out by its call file's path.
  struct CachedHead {
    std::string path;
    Head head;
  };

  // Up to `most` of the cached heads not yet handed out, in the cache's order (the newest calls first, as
  // the page writes it), each only while its file has the stamp the cache kept it under: a start with the
  // head cache lists them while the calls folder's listing is still on its way, and asks for the files of
  // only the calls they leave out. None once every cached head was handed out (or there is no cache, or it
  // failed a check); waits while the cache is being read.
  std::vector<CachedHead> take_cached(DataWalker& data, std::size_t most);

  // The calls folder's entries as listed when the reading ahead started (as `list_dir` gives them), handed
  // out once, and only while the folder is the same and its entries are unchanged since (its change time,
  // which no program can set back): the page's first listing of a large library then does not read the
  // folder a second time.
  std::optional<std::vector<ListDirEntry>> take_listing(const DataFolder& data);

  // Waits until everything was read ahead, or until the heads waiting for the page reach the cap.
  void wait();

  // Ends the reading ahead and waits for its threads.
  void stop();

 private:
  void list(const DataFolder& data);
  void read_cache(const DataFolder& data, const CacheReader& read_cache);
  void read(const DataFolder& data, std::stop_token stop);
  void give_up();
  void let_go_of_cache();
  void ended();
  bool at_rest() const;
  std::optional<std::string> next(const std::stop_token& stop);
  std::optional<Head> read_one(DataWalker& data, const std::string& path, CallHeadCutter& cut) const;
  std::int64_t now_ns() const;

  std::mutex mutex_;
  bool started_ = false;
  bool listed_ = false;
  std::condition_variable_any listed_changed_;
  // Told when the heads waiting for the page leave room under the cap, or the reading stops or pauses.
  std::condition_variable_any room_changed_;
  std::vector<std::string> paths_;  // newest first, in the order the page asks for them
  std::size_t next_ = 0;
  std::size_t reading_ = 0;                // paths taken from the list and not yet read
  unsigned running_ = 0;                   // threads not yet ended
  std::unordered_set<std::string> asked_;  // asked for by the page before they were read ahead
  std::unordered_map<std::string, Head> heads_;
  std::size_t bytes_ = 0;
  bool paused_ = false;  // the heads kept reached the cap; reading goes on once they are down to 3/4 of it
  bool from_cache_ = false;                  // this start has a head cache to read
  bool cache_read_ = false;                  // …and it was read (or found unreadable)
  std::optional<std::size_t> cached_count_;  // the heads the cache held, once read
  // The cached heads, each where it lies in the cache's text (in one or more parts), which is let go once
  // the last is taken or the page has read every listed call.
  struct Cached {
    std::string_view text;
    FileStatEntry stamp;
    bool taken = false;
  };
  using CachedByPath = std::unordered_map<std::string, Cached>;
  struct CachedHeads {
    CachedByPath by_path;
    std::vector<CachedByPath::value_type*> order;  // in the cache's order
    std::vector<std::shared_ptr<const std::string>> texts;
    void add(HeadCache&& part);
  };
  CachedHeads cached_;
  std::size_t cached_left_ = 0;            // …not yet taken
  std::size_t cached_next_ = 0;            // …of which those before this in order were handed out or passed by
  std::vector<std::jthread> threads_;

  struct Listing {
    DataFolder data;
    std::int64_t changed_ns = 0;  // the folder's change time, unchanged while it was listed
    std::vector<ListDirEntry> entries;
  };
  const std::chrono::nanoseconds settled_;
  const std::chrono::nanoseconds stamp_settled_;
  const std::size_t max_bytes_;
  const Clock clock_;
  std::optional<Listing> listing_;
};

// Whether a stamp read at `read` tells every later edit of its file apart, as the page judges it: its last
// change (the change time, or the modification time where the file system keeps none, 0) lies at least
// `settle` away from the read. A time well ahead of the clock counts too (the clock was put back since, or
// the file came with its times from elsewhere): later edits get the clock's times, not that one, so such a
// file is read once per change, not at every start until the clock passes its time.
bool settled_stamp(const FileStatEntry& stamp, std::chrono::system_clock::time_point read,
                   std::chrono::nanoseconds settle);

// A call file's head, with its file's size and time when it was opened; nothing for a file that is
// missing, empty or unreadable, larger than any file this program reads whole, or whose head is larger
// than a page takes. Whatever a file holds, this answers and never throws.
std::optional<CallHeadPrefetch::Head> read_call_head(DataWalker& data, std::string_view path, CallHeadCutter& cut);

}  // namespace norvu
