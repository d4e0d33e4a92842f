#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/data_tree.h"
#include "files/file_io.h"
#include "files/file_paths.h"
#include "files/file_store.h"
#include "text/utf8.h"

namespace norvu {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> system_failure(int error) { return std::unexpected(system_error_text(error)); }

bool exists_at(int folder, const std::string& name) {
  struct stat st {};
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Renames without ever replacing an existing name; 0 or the errno (EEXIST when `to` is taken).
int rename_no_replace_at(int from_folder, const std::string& from, int to_folder, const std::string& to) {
  if (::renameat2(from_folder, from.c_str(), to_folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
  // Some file systems cannot rename without replacing in one step: check first, then rename.
  if (exists_at(to_folder, to)) return EEXIST;
  return ::renameat(from_folder, from.c_str(), to_folder, to.c_str()) == 0 ? 0 : errno;
}

// Both folders lose or gain a name; each is flushed so the move survives a power cut.
std::expected<void, std::string> sync_both(int from_folder, int to_folder) {
  if (const int error = sync_folder_at(from_folder); error != 0) return system_failure(error);
  if (const int error = sync_folder_at(to_folder); error != 0) return system_failure(error);
  return {};
}

// 1 to 200 bytes, not starting with ".", and no control character, "/" or "\".
bool valid_call_id(std::string_view id) {
  if (id.empty() || id.size() > 200 || id.front() == '.') return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const auto byte = static_cast<unsigned char>(id[i]);
    if (byte <= 0x1F || byte == '/' || byte == '\\' || byte == 0x7F) return false;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < id.size()) {
      const auto next = static_cast<unsigned char>(id[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

constexpr int kMaxTrashSuffix = 10000;

}  // namespace

std::expected<bool, std::string> move_path(const DataFolder& data_dir, std::string_view from, std::string_view to) {
  auto from_parts = data_path_parts(from);
  if (!from_parts) return std::unexpected(from_parts.error());
  auto to_parts = data_path_parts(to);
  if (!to_parts) return std::unexpected(to_parts.error());
  if (from_parts->empty() || to_parts->empty()) return std::unexpected("path not allowed");
  auto source = locate(data_dir, from, false);
  if (!source) return std::unexpected(source.error());
  if (!source->folder || !exists_at(source->folder.get(), source->name)) return false;
  const std::string taken = "already exists: " + std::string(to);
  // Looked at before any folder is made for it, so that a refused move leaves no trace.
  auto existing = locate(data_dir, to, false);
  if (!existing) return std::unexpected(existing.error());
  if (existing->folder && exists_at(existing->folder.get(), existing->name)) return std::unexpected(taken);
  auto target = locate(data_dir, to, true);
  if (!target) return std::unexpected(target.error());
  if (const int error = rename_no_replace_at(source->folder.get(), source->name, target->folder.get(), target->name);
      error != 0) {
    if (error == EEXIST) return std::unexpected(taken);
    return system_failure(error);
  }
  if (auto synced = sync_both(source->folder.get(), target->folder.get()); !synced) return std::unexpected(synced.error());
  return true;
}

std::expected<void, std::string> trash_path(const DataFolder& data_dir, std::string_view data_path,
                                            std::int64_t now_seconds) {
  auto item = locate(data_dir, data_path, false);
  if (!item) return std::unexpected(item.error());
  if (!item->folder) return {};
  // The data folder cannot go into its own trash; nothing moves.
  if (item->is_root) return system_failure(EINVAL);
  if (!exists_at(item->folder.get(), item->name)) return {};
  const std::string name = utf8_lossy(item->name) + "-" + std::to_string(std::max<std::int64_t>(now_seconds, 0));
  // Reached like any data path, so that a "trash" link cannot carry items out of the data folder.
  auto trash = make_data_folder(data_dir, "trash");
  if (!trash) return std::unexpected(trash.error());
  // Two items of one name trashed within a second must both be kept.
  for (int n = 1; n <= kMaxTrashSuffix; ++n) {
    const std::string target = n == 1 ? name : name + "-" + std::to_string(n);
    const int error = rename_no_replace_at(item->folder.get(), item->name, trash->get(), target);
    if (error == EEXIST || error == ENOTEMPTY) continue;
    if (error != 0) return system_failure(error);
    return sync_both(item->folder.get(), trash->get());
  }
  return system_failure(EEXIST);
}

std::expected<void, std::string> clear_repo_screens(const DataFolder& data_dir, std::string_view call_id) {
  if (!valid_call_id(call_id)) return std::unexpected("Invalid call ID");
  auto listing = open_listing(data_dir, "calls/" + std::string(call_id));
  if (!listing) return std::unexpected(listing.error());
  if (!*listing) return {};
  DIR* dir = (*listing)->get();
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno != 0) return system_failure(errno);
      break;
    }
    const std::string name = utf8_lossy(entry->d_name);
    if (!name.starts_with("repo-") || !name.ends_with(".jpg")) continue;
    struct stat st {};
    if (::fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return system_failure(errno);
    if (S_ISDIR(st.st_mode)) continue;
    if (::unlinkat(dirfd(dir), entry->d_name, 0) != 0) return system_failure(errno);
  }
  return {};
}

std::expected<void, std::string> remove_unsaved_copy(const DataFolder& data_dir, std::string_view name) {
  if (!valid_call_id(name) || !name.ends_with(".json")) return std::unexpected("Invalid recovery copy name");
  auto place = locate(data_dir, "calls/.unsaved/" + std::string(name), false);
  if (!place) return std::unexpected(place.error());
  if (!place->folder) return {};
  struct stat st {};
  if (::fstatat(place->folder.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? std::expected<void, std::string>{} : system_failure(errno);
  }
  if (S_ISDIR(st.st_mode)) return {};
  if (::unlinkat(place->folder.get(), place->name.c_str(), 0) != 0 && errno != ENOENT) return system_failure(errno);
  if (const int error = sync_folder_at(place->folder.get()); error != 0) return system_failure(error);
  return {};
}

}  // namespace norvu
