#include "files/cache_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "files/data_tree.h"
#include "files/file_io.h"
#include "files/file_paths.h"
#include "files/file_store.h"

namespace norvu {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> cache_directory() {
  // The XDG rules: an unset, empty or relative XDG_CACHE_HOME means ~/.cache.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return fs::path(xdg) / "Norvu";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return fs::path(home) / ".cache" / "Norvu";
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return fs::path(found->pw_dir) / ".cache" / "Norvu";
  return std::unexpected("unknown path");
}

namespace {

// Whose files the cache folder's files were made from. Hidden, so that no cache command can name it.
constexpr std::string_view kOwnerName = ".owner";
constexpr std::string_view kPiecesSuffix = ".norvu-part";

bool eat(std::string_view& name, std::string_view part) {
  if (!name.starts_with(part)) return false;
  name.remove_prefix(part.size());
  return true;
}

// 1 to 9 decimal digits: a segment of the chat's index.
bool eat_number(std::string_view& name) {
  std::size_t digits = 0;
  while (digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9') ++digits;
  if (digits == 0 || digits > 9) return false;
  name.remove_prefix(digits);
  return true;
}

// Two lower-case hex digits: a shard of a term list.
bool eat_shard(std::string_view& name) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  if (name.size() < 2 || !hex(name[0]) || !hex(name[1])) return false;
  name.remove_prefix(2);
  return true;
}

// A name's stem, before ".json", matched against the names the page writes now or wrote before.
bool is_current_stem(std::string_view stem) {
  if (stem == "call-heads" || stem == "call-heads-recent" || stem == "search-calls") return true;
  if (!eat(stem, "search-") || !eat_number(stem) || !eat(stem, "-")) return false;
  return stem == "calls" || (eat_shard(stem) && stem.empty());
}

bool is_former_stem(std::string_view stem) {
  if (stem == "quick-find-words") return true;
  return eat(stem, "search-terms-") && eat_shard(stem) && stem.empty();
}

bool is_any_stem(std::string_view stem) { return is_current_stem(stem) || is_former_stem(stem); }

bool is_json_name(std::string_view name, bool (*stem)(std::string_view)) {
  return name.ends_with(".json") && stem(name.substr(0, name.size() - 5));
}

// What a write leaves behind when it is cut short: a file's pieces before its last one
// ("<name>.norvu-part"), or its temporary file ("<stem>.norvu-tmp", the mark's ".owner.norvu-tmp").
bool is_scratch_name(std::string_view name) {
  if (name.ends_with(kPiecesSuffix))
    return is_json_name(name.substr(0, name.size() - kPiecesSuffix.size()), &is_any_stem);
  if (!name.ends_with(kTemporarySuffix)) return false;
  const std::string_view stem = name.substr(0, name.size() - kTemporarySuffix.size());
  return stem == kOwnerName || is_any_stem(stem);
}

// The files the cache stands for: the data folder, and its calls folder as the file system knows it (device,
// inode and birth time). An account switch parks the calls folder whole and brings another account's back,
// and another data folder has a calls folder of its own, so either makes another owner.
std::string owner_of(const fs::path& data) {
  std::string owner = data.string() + "\n";
  struct statx st {};
  const fs::path calls = data / "calls";
  if (::statx(AT_FDCWD, calls.c_str(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0 || !S_ISDIR(st.stx_mode))
    return owner + "-";
  const auto born = (st.stx_mask & STATX_BTIME) != 0 ? std::to_string(st.stx_btime.tv_sec) + "." +
                                                           std::to_string(st.stx_btime.tv_nsec)
                                                     : std::string("?");
  return owner + std::to_string(makedev(st.stx_dev_major, st.stx_dev_minor)) + ":" + std::to_string(st.stx_ino) +
         ":" + born;
}

struct Identity {
  dev_t dev;
  ino_t ino;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

// Whether `inner`, or a folder it lies in, is the folder `outer` (by what the file system says, so that a
// folder reached by two ways, a bind mount among them, counts once).
bool lies_in(const fs::path& inner, const fs::path& outer) {
  const auto target = identity_of(outer);
  if (!target) return false;
  for (fs::path at = inner;; at = at.parent_path()) {
    if (identity_of(at) == target) return true;
    if (at == at.parent_path()) return false;
  }
}

// A cache folder the cache's clearing could reach the user's files through is not used at all: one that is
// the data folder, holds it or lies inside it, whether by its path or through links on the way.
std::expected<void, std::string> apart_from_data(const fs::path& cache, const fs::path& data) {
  std::error_code error;
  const fs::path real_cache = fs::weakly_canonical(cache, error);
  if (error) return std::unexpected("the cache folder " + cache.string() + " cannot be resolved");
  const fs::path real_data = fs::weakly_canonical(data, error);
  if (error) return std::unexpected("the data folder " + data.string() + " cannot be resolved");
  const auto within = [](const fs::path& inner, const fs::path& outer) {
    const auto [end, _] = std::ranges::mismatch(outer, inner);
    return end == outer.end();
  };
  const std::string both = " (cache " + cache.string() + ", data " + data.string() + ")";
  const auto cache_is = identity_of(real_cache);
  if (real_cache == real_data || (cache_is && cache_is == identity_of(real_data)))
    return std::unexpected("the cache folder is the data folder" + both);
  if (within(real_data, real_cache) || lies_in(real_data, real_cache))
    return std::unexpected("the cache folder holds the data folder" + both);
  if (within(real_cache, real_data) || lies_in(real_cache, real_data))
    return std::unexpected("the cache folder lies inside the data folder" + both);
  return {};
}

// Removes the cache folder's files whose names `ours` knows, one by one, each where it lies: a folder of that
// name is left alone, and a link is removed itself, never what it leads to.
std::expected<void, std::string> remove_named(const fs::path& dir, bool (*ours)(std::string_view)) {
  UniqueFd folder = open_file(dir, O_RDONLY | O_DIRECTORY);
  if (!folder) {
    if (errno == ENOENT) return {};
    return std::unexpected(system_error_text(errno));
  }
  UniqueFd listed(::dup(folder.get()));
  UniqueDir entries(listed ? ::fdopendir(listed.get()) : nullptr);
  if (!entries) return std::unexpected(system_error_text(errno));
  (void)listed.release();  // the listing owns it now
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(entries.get()))
    if (ours(entry->d_name)) names.emplace_back(entry->d_name);
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    if (::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT)
      return std::unexpected(system_error_text(errno));
  }
  if (!names.empty()) (void)sync_folder_at(folder.get());
  return {};
}

bool is_owned_or_former(std::string_view name) {
  return is_cache_file_name(name) || is_former_cache_file_name(name);
}

std::expected<fs::path, std::string> owned(bool at_start) {
  auto dir = cache_directory();
  if (!dir) return dir;
  auto data = data_directory();
  if (!data) return std::unexpected(data.error());
  if (auto apart = apart_from_data(*dir, *data); !apart) return std::unexpected(apart.error());
  const std::string owner = owner_of(*data);
  if (auto mark = read_text(*dir, kOwnerName); mark && *mark && **mark == owner) {
    if (!at_start) return dir;
    auto removed = remove_named(*dir, &is_former_cache_file_name);
    if (!removed) return std::unexpected(removed.error());
    return dir;
  }
  // Made for other files, or by a Norvu that did not mark them: cleared, then marked as this owner's.
  if (auto removed = remove_named(*dir, &is_owned_or_former); !removed) return std::unexpected(removed.error());
  if (auto marked = write_file_atomically(*dir, kOwnerName, owner); !marked) return std::unexpected(marked.error());
  return dir;
}

}  // namespace

bool is_cache_file_name(std::string_view name) { return is_json_name(name, &is_current_stem); }

bool is_former_cache_file_name(std::string_view name) {
  return is_json_name(name, &is_former_stem) || is_scratch_name(name);
}

std::expected<fs::path, std::string> owned_cache_directory() { return owned(false); }

std::expected<fs::path, std::string> cache_directory_at_start() { return owned(true); }

}  // namespace norvu
