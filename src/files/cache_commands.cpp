#include "files/cache_commands.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "app_services.h"
#include "files/call_head_prefetch.h"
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

constexpr std::size_t kMaxNameBytes = 64;
// A file written in pieces grows under this suffix until its last piece.
constexpr std::string_view kPiecesSuffix = ".norvu-part";

// Letters, digits, "-", "_" and ".", not starting with "." and not a scratch suffix: one file directly
// in the cache folder.
bool is_cache_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || name.front() == '.' || name.ends_with(".norvu-tmp") ||
      name.ends_with(kPiecesSuffix))
    return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

template <class Body>
CommandResult with_cache_file(const Args& args, Body&& body) {
  auto name = args.get<std::string>("name");
  if (!name) return std::unexpected(name.error());
  if (!is_cache_name(*name)) return std::unexpected("path not allowed: " + *name);
  auto dir = owned_cache_directory();
  if (!dir) return std::unexpected(dir.error());
  return body(*dir, *name);
}

}  // namespace

std::expected<fs::path, std::string> owned_cache_directory() {
  auto dir = cache_directory();
  if (!dir) return dir;
  auto data = data_directory();
  if (!data) return std::unexpected(data.error());
  const std::string owner = owner_of(*data);
  if (auto mark = read_text(*dir, kOwnerName); mark && *mark && **mark == owner) return dir;
  // Made for other files, or by a Norvu that did not mark them: cleared, then marked as this owner's.
  std::error_code error;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(*dir, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(system_error_text(error));
  for (const auto& entry : entries) {
    fs::remove_all(entry, error);
    if (error) return std::unexpected(system_error_text(error));
  }
  if (auto marked = write_file_atomically(*dir, kOwnerName, owner); !marked) return std::unexpected(marked.error());
  return dir;
}

std::expected<std::optional<std::string>, std::string> read_cache_file(std::string_view name) {
  if (!is_cache_name(name)) return std::unexpected("path not allowed: " + std::string(name));
  auto dir = owned_cache_directory();
  if (!dir) return std::unexpected(dir.error());
  return read_text(*dir, name);
}

void register_cache_facility(CommandTable& facilities) {
  facilities.add_main("plugin:cache|read_text", [](const Args& args, CallContext&) -> CommandResult {
    return with_cache_file(args, [](const fs::path& dir, const std::string& name) -> CommandResult {
      auto text = read_text(dir, name);
      if (!text) return std::unexpected(text.error());
      return *text ? Json(std::move(**text)) : Json(nullptr);
    });
  });
  facilities.add_main("plugin:cache|write_text", [](const Args& args, CallContext&) -> CommandResult {
    auto text = args.get<std::string>("text");
    if (!text) return std::unexpected(text.error());
    return with_cache_file(args, [&](const fs::path& dir, const std::string& name) -> CommandResult {
      if (auto written = write_file_atomically(dir, name, *text); !written) return std::unexpected(written.error());
      return nullptr;
    });
  });
  // How many heads the program took from the head cache as it started, for the page to read through
  // read_cached_heads and read_call_heads (each marked "cached") rather than fetch the cache itself; null
  // when it found none it could read. The page asks once it has read every listed call, and the program lets
  // go of the cached heads not taken then. Waits, on the pool, until the cache is read.
  facilities.add_pooled("plugin:cache|cached_heads", [](const Args&, CallContext& call) -> CommandResult {
    CallHeadPrefetch* ahead = call.app ? call.app->state.call_heads.get() : nullptr;
    const auto count = ahead ? ahead->cached_heads() : std::nullopt;
    return count ? Json(*count) : Json(nullptr);
  });
  // A large file in pieces, so that no single message carries all of it: the page's side of a message is
  // built in one go, and a cache file of many megabytes would hold the page up while it is.
  facilities.add_main("plugin:cache|write_piece", [](const Args& args, CallContext&) -> CommandResult {
    auto text = args.get<std::string>("text");
    if (!text) return std::unexpected(text.error());
    auto first = args.get<bool>("first");
    if (!first) return std::unexpected(first.error());
    auto last = args.get<bool>("last");
    if (!last) return std::unexpected(last.error());
    return with_cache_file(args, [&](const fs::path& dir, const std::string& name) -> CommandResult {
      const std::string pieces = name + std::string(kPiecesSuffix);
      if (auto added = append_to_file(dir, pieces, *text, *first); !added) return std::unexpected(added.error());
      if (!*last) return nullptr;
      auto replaced = replace_with_file(dir, pieces, name);
      if (!replaced) return std::unexpected(replaced.error());
      if (!*replaced) return std::unexpected("no first piece: " + name);
      return nullptr;
    });
  });
}

}  // namespace norvu
