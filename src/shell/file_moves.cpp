/*
 * Moves, trashes and clears files in the data folder. Paths go through resolve_data_path before
 * the file system is touched. Moves use rename_no_replace, so an existing item is reported as a
 * clash, and then flush the folders concerned. A missing item is not an error: move_path answers
 * false, and the other two functions simply succeed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "shell/file_io.h"
#include "shell/file_paths.h"
#include "shell/file_store.h"
#include "text/utf8.h"

namespace norvu {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> system_failure(int error) { return std::unexpected(system_error_text(error)); }

// Uses lstat, so a link counts as existing even when its target is gone.
bool exists_here(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Both folders lose or gain a name; each is flushed so the move survives a power cut.
std::expected<void, std::string> sync_both(const fs::path& from, const fs::path& to) {
  if (auto synced = sync_folder(from.parent_path()); !synced) return synced;
  if (from.parent_path() == to.parent_path()) return {};
  return sync_folder(to.parent_path());
}

// 1 to 200 bytes, not starting with ".", and no control character, "/" or "\".
bool valid_call_id(std::string_view id) {
  if (id.empty() || id.size() > 200 || id.front() == '.') return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const auto byte = static_cast<unsigned char>(id[i]);
    if (byte <= 0x1F || byte == '/' || byte == '\\' || byte == 0x7F) return false;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < id.size()) {
      // The bytes C2 85 are refused as a control character, while C3 85, an ordinary letter,
      // passes.
      const auto next = static_cast<unsigned char>(id[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

constexpr int kMaxTrashSuffix = 10000;

}  // namespace

std::expected<bool, std::string> move_path(const DataFolder& data_dir, std::string_view from, std::string_view to) {
  auto source = resolve_data_path(data_dir, from);
  if (!source) return std::unexpected(source.error());
  auto target = resolve_data_path(data_dir, to);
  if (!target) return std::unexpected(target.error());
  // An empty path or "." resolves to the data folder itself, which must not be moved or used as a
  // target.
  if (*source == data_dir || *target == data_dir) return std::unexpected("path not allowed");
  if (!exists_here(*source)) return false;
  const std::string taken = "already exists: " + std::string(to);
  // Answers before any parent folder is created. The name can still be taken after this check, so
  // the rename below decides and maps EEXIST to the same message.
  if (exists_here(*target)) return std::unexpected(taken);
  if (auto made = make_directories(target->parent_path()); !made) return std::unexpected(made.error());
  if (const int error = rename_no_replace(*source, *target); error != 0) {
    if (error == EEXIST) return std::unexpected(taken);
    return system_failure(error);
  }
  // An error from here on means the flush failed; the item has already been moved.
  if (auto synced = sync_both(*source, *target); !synced) return std::unexpected(synced.error());
  return true;
}

std::expected<void, std::string> trash_path(const DataFolder& data_dir, std::string_view data_path,
                                            std::int64_t now_seconds) {
  auto item = resolve_data_path(data_dir, data_path);
  if (!item) return std::unexpected(item.error());
  if (!exists_here(*item)) return {};
  // "notes.txt" trashed at second 1700000000 becomes "notes.txt-1700000000", and a second one
  // "notes.txt-1700000000-2". A time before 1970 counts as 0.
  const std::string name = utf8_lossy(item->filename().native()) + "-" + std::to_string(std::max<std::int64_t>(now_seconds, 0));
  // Resolved like any data path, so that a "trash" link cannot carry items out of the data folder.
  const auto trash_folder = resolve_data_path(data_dir, "trash");
  if (!trash_folder) return std::unexpected(trash_folder.error());
  const fs::path& trash = *trash_folder;
  if (auto made = make_directories(trash); !made) return made;
  // Two items of one name trashed within a second must both be kept.
  for (int n = 1; n <= kMaxTrashSuffix; ++n) {
    const fs::path target = trash / (n == 1 ? name : name + "-" + std::to_string(n));
    const int error = rename_no_replace(*item, target);
    // Both codes mean the name is taken, ENOTEMPTY by a folder with content. Trying the rename
    // itself leaves no gap between a check and the move.
    if (error == EEXIST || error == ENOTEMPTY) continue;
    if (error != 0) return system_failure(error);
    return sync_both(*item, target);
  }
  return system_failure(EEXIST);
}

std::expected<void, std::string> clear_repo_screens(const DataFolder& data_dir, std::string_view call_id) {
  // With separators and a leading dot refused, the id is a single folder name below "calls" and
  // cannot be "..".
  if (!valid_call_id(call_id)) return std::unexpected("Invalid call ID");
  auto folder = resolve_data_path(data_dir, "calls/" + std::string(call_id));
  if (!folder) return std::unexpected(folder.error());
  UniqueDir dir(::opendir(folder->c_str()));
  if (!dir) {
    if (errno == ENOENT) return {};
    return system_failure(errno);
  }
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared each round because other calls in the loop may set it.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return system_failure(errno);
      break;
    }
    // This text serves only for matching; the calls below use the raw d_name, so a name that is
    // not valid UTF-8 still reaches the right file.
    const std::string name = utf8_lossy(entry->d_name);
    if (!name.starts_with("repo-") || !name.ends_with(".jpg")) continue;
    struct stat st {};
    // Links are not followed: a link to a folder is not taken for a folder, and the unlink below
    // removes the link and leaves its target.
    if (::fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return system_failure(errno);
    if (S_ISDIR(st.st_mode)) continue;
    // Stops at the first failure; files deleted before it stay deleted.
    if (::unlinkat(dirfd(dir.get()), entry->d_name, 0) != 0) return system_failure(errno);
  }
  return {};
}

}  // namespace norvu
