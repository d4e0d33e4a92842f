#include "files/call_head_prefetch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>


namespace norvu {

namespace {

bool same_stamp(const FileStatEntry& a, const FileStatEntry& b) { return a == b; }

std::optional<FileStatEntry> stamp_of(DataWalker& data, std::string_view path) {
  auto stamp = stat_data_path(data, path);
  return stamp ? *stamp : std::nullopt;
}

// The folder's change time in nanoseconds: any name added, removed or renamed in it moves it to now.
std::optional<std::int64_t> change_time(const DataFolder& data, std::string_view path) {
  auto folder = open_listing(data, path);
  if (!folder || !*folder) return std::nullopt;
  struct stat st {};
  if (::fstat(::dirfd((*folder)->get()), &st) != 0) return std::nullopt;
  return std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
}

// How many entries the folder holds (its call folders among them), read at once: a listing of 100,000
// calls takes several times as long, most of it in making and sorting their names.
std::optional<std::size_t> entries_in(const DataFolder& data, std::string_view path) {
  auto folder = open_listing(data, path);
  if (!folder || !*folder) return std::nullopt;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir((*folder)->get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  return count;
}

std::int64_t ns_of(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

}  // namespace

bool settled_stamp(const FileStatEntry& stamp, std::chrono::system_clock::time_point read,
                   std::chrono::nanoseconds settle) {
  const std::uint64_t last_ms = stamp.changed_ms ? stamp.changed_ms : stamp.modified_ms;
  // A time past what this clock can tell lies far ahead of it.
  if (last_ms > std::uint64_t{INT64_MAX} / 1'000'000) return true;
  const std::int64_t last_ns = static_cast<std::int64_t>(last_ms) * 1'000'000;
  const std::int64_t read_ns = ns_of(read);
  return last_ns <= read_ns - settle.count() || last_ns >= read_ns + settle.count();
}

std::int64_t CallHeadPrefetch::now_ns() const { return ns_of(clock_()); }

CallHeadPrefetch::~CallHeadPrefetch() { stop(); }

void CallHeadPrefetch::start(const DataFolder& data, const std::filesystem::path& head_cache, unsigned threads) {
  std::error_code error;
  const bool cache = std::filesystem::exists(head_cache, error);
  if (error) return;
  CacheReader reader;
  if (cache)
    reader = [head_cache](const std::function<std::size_t()>& calls,
                          const HeadCachePart& part) -> std::expected<void, std::string> {
      auto stored = read_text(head_cache.parent_path(), head_cache.filename().string());
      if (!stored) return std::unexpected(stored.error());
      if (!*stored) return std::unexpected("no head cache");
      return read_head_cache_in_parts(**stored, calls, part);
    };
  start(data, std::move(reader), threads);
}

void CallHeadPrefetch::start(const DataFolder& data, CacheReader read_cache, unsigned threads) {
  std::lock_guard lock(mutex_);
  if (started_) return;
  started_ = true;
  from_cache_ = static_cast<bool>(read_cache);
  cache_read_ = !from_cache_;
  // The calls folder is listed on the first thread: a folder of 100,000 calls takes a good part of a second,
  // which the program's start does not wait for. The head cache is read on the second meanwhile (on the
  // first after the listing when there is only one). The others wait for both.
  threads = std::max(threads, 1u);
  running_ = threads;
  for (unsigned i = 0; i < threads; ++i) {
    const bool lists = i == 0;
    const bool reads_cache = from_cache_ && i == std::min(threads - 1, 1u);
    threads_.emplace_back([this, data, lists, cache = reads_cache ? read_cache : CacheReader()](std::stop_token stop) {
      // Nothing may leave a thread: an exception there would end the program.
      try {
        if (lists) list(data);
        if (cache) this->read_cache(data, cache);
        read(data, std::move(stop));
      } catch (const std::exception&) {
        give_up();
      }
      ended();
    });
  }
}

void CallHeadPrefetch::give_up() {
  {
    std::lock_guard lock(mutex_);
    listed_ = true;
    cache_read_ = true;
    next_ = paths_.size();
  }
  listed_changed_.notify_all();
}

void CallHeadPrefetch::ended() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  room_changed_.notify_all();
}

void CallHeadPrefetch::list(const DataFolder& data) {
  const auto before = change_time(data, "calls");
  const std::int64_t listed_ns = now_ns();
  auto entries = list_dir(data, "calls");
  const auto after = change_time(data, "calls");
  std::optional<Listing> listing;
  if (entries && before && after && *before == *after && *before <= listed_ns - settled_.count())
    listing = Listing{data, *before, *entries};
  std::vector<std::string> paths;
  if (entries) {
    paths.reserve(entries->size());
    // Newest first, as the page reads them: call ids begin with their date, and the listing is in name order.
    for (auto entry = entries->rbegin(); entry != entries->rend(); ++entry)
      if (entry->is_dir) paths.push_back("calls/" + entry->name + "/call.json");
  }
  {
    std::lock_guard lock(mutex_);
    paths_ = std::move(paths);
    listing_ = std::move(listing);
    listed_ = true;
  }
  listed_changed_.notify_all();
}

void CallHeadPrefetch::read_cache(const DataFolder& data, const CacheReader& reader) {
  // The cache's bound is set by the library's calls: those listed, or while the listing is still on its way,
  // the calls folder's entries counted at once (at least as many), so that the cache is unpacked meanwhile.
  const auto calls = [this, &data] {
    {
      std::lock_guard lock(mutex_);
      if (listed_) return paths_.size();
    }
    if (auto counted = entries_in(data, "calls")) return *counted;
    std::unique_lock lock(mutex_);
    listed_changed_.wait(lock, [this] { return listed_; });
    return paths_.size();
  };
  // Nothing of a cache is handed out before the whole of it has been read and checked: a cache that turns
  // out damaged gives no head at all, as a part of it that reads well may still hold one never written.
  std::vector<HeadCache> parts;
  const auto read = reader(calls, [&parts](HeadCache&& part) { parts.push_back(std::move(part)); });
  // 100,000 heads are keyed by their paths before the lock is taken, without a second copy of each path.
  CachedHeads cached;
  if (read)
    for (auto& part : parts) cached.add(std::move(part));
  {
    std::lock_guard lock(mutex_);
    if (read) {
      cached_ = std::move(cached);
      cached_left_ = cached_.order.size();
      cached_count_ = cached_.by_path.size();
    }
    if (cached_left_ == 0) let_go_of_cache();
    cache_read_ = true;
  }
  listed_changed_.notify_all();
}

void CallHeadPrefetch::CachedHeads::add(HeadCache&& part) {
  by_path.reserve(by_path.size() + part.heads.size());
  order.reserve(order.size() + part.heads.size());
  for (auto& head : part.heads) {
    // A call the cache holds twice is handed out once, as first held.
    auto [kept, added] = by_path.try_emplace(std::move(head.path), Cached{head.head, head.stamp});
    if (added) order.push_back(&*kept);
  }
  texts.push_back(std::move(part.text));
}

std::optional<std::size_t> CallHeadPrefetch::cached_heads() {
  std::unique_lock lock(mutex_);
  if (!from_cache_) return std::nullopt;
  listed_changed_.wait(lock, [this] { return cache_read_; });
  // The page has read every call it listed: what it did not take stays unasked for.
  cached_ = {};
  cached_left_ = 0;
  return cached_count_;
}

void CallHeadPrefetch::let_go_of_cache() {
  cached_.order = {};
  cached_.texts = {};
}

std::vector<CallHeadPrefetch::CachedHead> CallHeadPrefetch::take_cached(DataWalker& data, std::size_t most) {
  std::vector<CachedHead> out;
  while (out.size() < most) {
    std::vector<CachedHead> picked;
    {
      std::unique_lock lock(mutex_);
      if (!started_) break;
      // While the cache is being read, the heads read so far are handed out at once: the first is waited
      // for, no more. A head is passed by when the page took it with the read of its file.
      while (picked.empty()) {
        if (out.empty())
          listed_changed_.wait(lock, [this] { return cache_read_ || cached_next_ < cached_.order.size(); });
        while (picked.size() < most - out.size() && cached_next_ < cached_.order.size()) {
          auto& [path, kept] = *cached_.order[cached_next_++];
          if (kept.taken) continue;
          picked.push_back({path, Head{CallHeadText{std::string(kept.text), true}, kept.stamp, true}});
          kept.taken = true;
          --cached_left_;
        }
        if (cache_read_ || !out.empty()) break;
      }
      if (cache_read_ && cached_left_ == 0) let_go_of_cache();
    }
    if (picked.empty()) break;
    // A file changed or deleted since is left out: the page reads what its listing holds and it was not given.
    for (auto& head : picked) {
      const auto now = stamp_of(data, head.path);
      if (now && same_stamp(*now, head.head.stamp)) out.push_back(std::move(head));
    }
  }
  return out;
}

std::optional<std::vector<ListDirEntry>> CallHeadPrefetch::take_listing(const DataFolder& data) {
  std::optional<Listing> listing;
  {
    std::lock_guard lock(mutex_);
    listing = std::exchange(listing_, std::nullopt);
  }
  if (!listing || listing->data != data || change_time(data, "calls") != listing->changed_ns) return std::nullopt;
  return std::move(listing->entries);
}

bool CallHeadPrefetch::at_rest() const {
  return running_ == 0 ||
         (listed_ && cache_read_ && reading_ == 0 && (next_ >= paths_.size() || paused_));
}

void CallHeadPrefetch::wait() {
  std::unique_lock lock(mutex_);
  room_changed_.wait(lock, [this] { return at_rest(); });
}

void CallHeadPrefetch::stop() {
  for (auto& thread : threads_) thread.request_stop();
  threads_.clear();  // joins
}

std::optional<std::string> CallHeadPrefetch::next(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  listed_changed_.wait(lock, stop, [this] { return listed_ && cache_read_; });
  while (!stop.stop_requested() && next_ < paths_.size()) {
    if (paused_ || bytes_ >= max_bytes_) {
      // At the cap the reading waits until the page has taken a good part of what is kept (it takes a batch
      // at a time), rather than a head at a time, and then goes on ahead of it: each head the page finds
      // read ahead spares its answer reading that file itself.
      paused_ = true;
      room_changed_.notify_all();
      room_changed_.wait(lock, stop, [this] { return !paused_; });
      continue;
    }
    std::string& path = paths_[next_++];
    // Asked for by the page already, or held by the head cache.
    if (asked_.contains(path) || cached_.by_path.contains(path)) continue;
    ++reading_;
    return std::move(path);
  }
  room_changed_.notify_all();
  return std::nullopt;
}

std::optional<CallHeadPrefetch::Head> read_call_head(DataWalker& data, std::string_view path, CallHeadCutter& cut) {
  try {
    auto read = read_stamped_text(data, path);
    if (!read || !*read || (*read)->text.empty()) return std::nullopt;
    CallHeadText head = cut(std::move((*read)->text));
    if (head.text.size() > kMaxCallHeadBytes) return std::nullopt;
    return CallHeadPrefetch::Head{std::move(head), (*read)->stamp};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<CallHeadPrefetch::Head> CallHeadPrefetch::read_one(DataWalker& data, const std::string& path,
                                                                 CallHeadCutter& cut) const {
  // Stamped as opened and looked at again once read: a file written meanwhile is left to the page.
  const auto read_at = clock_();
  auto head = read_call_head(data, path, cut);
  if (!head || !settled_stamp(head->stamp, read_at, stamp_settled_)) return std::nullopt;
  const auto after = stamp_of(data, path);
  if (!after || !same_stamp(head->stamp, *after)) return std::nullopt;
  return head;
}

void CallHeadPrefetch::read(const DataFolder& data, std::stop_token stop) {
  CallHeadCutter cut;
  DataWalker walker(data);
  while (auto path = next(stop)) {
    auto head = read_one(walker, *path, cut);
    std::lock_guard lock(mutex_);
    --reading_;
    if (head && !asked_.contains(*path)) {
      bytes_ += head->head.text.size();
      heads_.insert_or_assign(std::move(*path), std::move(*head));
      if (bytes_ >= max_bytes_) paused_ = true;
    }
    if (reading_ == 0) room_changed_.notify_all();
  }
}

std::optional<CallHeadPrefetch::Head> CallHeadPrefetch::take(DataWalker& data, const std::string& data_path) {
  Head head;
  {
    std::unique_lock lock(mutex_);
    if (!started_) return std::nullopt;
    // The page asks as soon as it has the listing, often before the cache is read.
    listed_changed_.wait(lock, [this] { return cache_read_; });
    auto found = heads_.find(data_path);
    const bool reading = !listed_ || next_ < paths_.size() || reading_ > 0;
    if (auto kept = cached_.by_path.find(data_path); kept != cached_.by_path.end() && !kept->second.taken) {
      head = Head{CallHeadText{std::string(kept->second.text), true}, kept->second.stamp, true};
      kept->second.taken = true;
      if (--cached_left_ == 0) let_go_of_cache();
    } else if (found == heads_.end()) {
      // Read by the page itself; the reading ahead passes it by, or drops it when it is being read now.
      if (reading) asked_.insert(data_path);
      return std::nullopt;
    } else {
      head = std::move(found->second);
      bytes_ -= head.head.text.size();
      heads_.erase(found);
      if (paused_ && bytes_ <= max_bytes_ / 4 * 3) {
        paused_ = false;
        room_changed_.notify_all();
      }
    }
    // The last head of a finished reading ahead taken: nothing more is kept for the page.
    if (!reading && heads_.empty()) {
      asked_ = {};
      paths_ = {};
      next_ = 0;
    }
  }
  const auto now = stamp_of(data, data_path);
  if (!now || !same_stamp(*now, head.stamp)) return std::nullopt;
  return head;
}

}  // namespace norvu
