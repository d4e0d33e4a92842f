/*
 * Turns data paths into open folder descriptors and reaches them one component at a time, so that
 * no check is made on a path string that is then opened separately. Text is first split and vetted
 * by data_path_parts, and folder_step then opens each part relative to the descriptor of the
 * folder above it. DataTree::folder repeats that step from the root, while DataWalker keeps the
 * opened chain between lookups. Errors travel as errno values inside a walk and become text only
 * in the outer functions, where ELOOP turns into the "path not allowed" refusal.
 */
#include "files/data_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_paths.h"

namespace norvu {

namespace fs = std::filesystem;

namespace {

// Two characters are the minimum, not the exact length, so both "C:" and "C:notes" match, while
// "ab:" does not because its colon comes third.
bool is_drive_designator(std::string_view part) {
  const auto ascii_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return part.size() >= 2 && ascii_letter(part[0]) && part[1] == ':';
}

std::unexpected<std::string> system_failure(int error) { return std::unexpected(system_error_text(error)); }

std::unexpected<std::string> refused(std::string_view data_path) {
  return std::unexpected("path not allowed: " + std::string(data_path));
}

// O_PATH gives a descriptor that serves as a base for further openat and fstatat calls but cannot
// be read or flushed, which is why listing and syncing open the folder again with O_RDONLY.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW;

// One step of a walk: `part` in `folder`, made first when missing and `create`.
DataTree::Walk folder_step(int folder, const std::string& part, bool create) {
  UniqueFd next = open_at(folder, part.c_str(), kFolderFlags);
  if (!next && errno == ENOENT && create) {
    // EEXIST means something took the name after the first open failed. It is not an error yet:
    // the second open, with the same flags, decides whether that is a folder, a file or a link.
    if (::mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(errno);
    (void)sync_folder_at(folder);
    next = open_at(folder, part.c_str(), kFolderFlags);
  }
  if (!next) {
    // Saved first because the fstatat in is_link_at can overwrite errno.
    const int error = errno;
    // O_NOFOLLOW with O_DIRECTORY answers ENOTDIR for a link: tell the two apart.
    if (error == ENOTDIR || error == ELOOP) {
      if (is_link_at(folder, part)) return std::unexpected(ELOOP);
      return std::unexpected(create ? EEXIST : ENOTDIR);
    }
    return std::unexpected(error);
  }
  return next;
}

}  // namespace

UniqueFd open_at(int folder, const std::string& name, int flags, unsigned mode) {
  int fd;
  do fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

std::expected<std::vector<std::string>, std::string> data_path_parts(std::string_view data_path) {
  const auto refused = [&] { return std::unexpected("path not allowed: " + std::string(data_path)); };
  // A NUL byte would silently cut the name short at the system call.
  if (data_path.find('\0') != std::string_view::npos) return refused();
  // A backslash counts as a separator here and in the split below, so a leading one is a root too.
  if (!data_path.empty() && (data_path.front() == '/' || data_path.front() == '\\')) return refused();
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The bound is <= so that the piece after the last separator is handled; start then becomes size
  // + 1 and ends the loop. "calls//a.json" gives "calls", "" and "a.json", of which two are kept.
  // An empty path gives no parts, which callers take as the data folder itself.
  while (start <= data_path.size()) {
    std::size_t end = data_path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = data_path.size();
    const std::string_view part = data_path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // ".." is refused rather than resolved, so "a/../b" fails even though it would stay inside.
    if (part == ".." || is_drive_designator(part)) return refused();
    parts.emplace_back(part);
  }
  return parts;
}

bool is_link_at(int folder, const std::string& name) {
  struct stat st {};
  // A failed fstatat also answers false, so a name that has vanished counts as no link.
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

std::expected<DataTree, int> DataTree::open(const fs::path& data_dir, bool create) {
  // A failure to make it shows as the failure to open it.
  if (create) (void)make_directories(data_dir);
  UniqueFd root = open_file(data_dir, O_PATH | O_DIRECTORY);
  if (!root) return std::unexpected(errno);
  return DataTree(std::move(root));
}

int sync_folder_at(int folder) {
  // fsync fails on an O_PATH descriptor, so "." is opened for reading through it.
  UniqueFd readable = open_at(folder, ".", O_RDONLY | O_DIRECTORY);
  if (!readable) return errno;
  // File systems that cannot flush a folder are taken at their word.
  if (::fsync(readable.get()) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

DataTree::Walk DataTree::folder(std::span<const std::string> parts, bool create) const {
  // Opening "." gives the caller a descriptor of its own even when there are no parts, and root_
  // stays with the tree.
  UniqueFd current = open_at(root_.get(), ".", kFolderFlags);
  if (!current) return std::unexpected(errno);
  for (const std::string& part : parts) {
    auto next = folder_step(current.get(), part, create);
    if (!next) return next;
    current = std::move(*next);
  }
  return current;
}

std::expected<DataWalker::Place, std::string> DataWalker::locate(std::string_view data_path) {
  auto parts = data_path_parts(data_path);
  if (!parts) return std::unexpected(parts.error());
  if (!tree_) {
    auto tree = DataTree::open(data_dir_, false);
    if (!tree) {
      // tree_ stays unset here, so a later lookup tries again and finds a data folder made in the
      // meantime.
      if (tree.error() == ENOENT) return Place();
      return system_failure(tree.error());
    }
    tree_ = std::move(*tree);
  }
  const std::span<const std::string> all(*parts);
  const auto folders = all.first(all.empty() ? 0 : all.size() - 1);
  // The folders this path shares with the last one are open already.
  std::size_t kept = 0;
  while (kept < folders.size() && kept < parts_.size() && parts_[kept] == folders[kept]) ++kept;
  // Both vectors are cut to the shared prefix. After "calls/old/a.json", looking up "calls/b.json"
  // keeps "calls" (kept is 1), closes "old" and opens nothing new.
  parts_.resize(kept);
  folders_.resize(kept);
  while (folders_.size() < folders.size()) {
    const std::string& part = folders[folders_.size()];
    auto next = folder_step(folders_.empty() ? tree_->root() : folders_.back().get(), part, false);
    if (!next) {
      if (next.error() == ELOOP) return refused(data_path);
      if (next.error() == ENOENT || next.error() == ENOTDIR) return Place();
      return system_failure(next.error());
    }
    // Name and descriptor are added together, and only after the step succeeded, so the two
    // vectors stay the same length and a failed lookup leaves a usable prefix.
    parts_.push_back(part);
    folders_.push_back(std::move(*next));
  }
  Place place;
  place.folder = folders_.empty() ? tree_->root() : folders_.back().get();
  place.name = all.empty() ? std::string() : all.back();
  place.is_root = all.empty();
  return place;
}

std::expected<DataPlace, std::string> locate(const fs::path& data_dir, std::string_view data_path, bool create) {
  auto parts = data_path_parts(data_path);
  if (!parts) return std::unexpected(parts.error());
  auto tree = DataTree::open(data_dir, create);
  if (!tree) {
    if (tree.error() == ENOENT) return DataPlace();
    return system_failure(tree.error());
  }
  const std::span<const std::string> all(*parts);
  // The last component is left out and not checked, as it may not exist yet. The test for an empty
  // path keeps size() - 1 from wrapping around.
  auto folder = tree->folder(all.first(all.empty() ? 0 : all.size() - 1), create);
  if (!folder) {
    if (folder.error() == ELOOP) return refused(data_path);
    // When creating, a missing folder or a file in the way is a real failure, so only a plain
    // lookup answers with an empty place.
    if (!create && (folder.error() == ENOENT || folder.error() == ENOTDIR)) return DataPlace();
    return system_failure(folder.error());
  }
  DataPlace place;
  place.folder = std::move(*folder);
  place.name = all.empty() ? std::string() : all.back();
  place.is_root = all.empty();
  return place;
}

// The named folder opened for listing: nothing when it (or a folder above it) does not exist.
std::expected<std::optional<UniqueDir>, std::string> open_listing(const fs::path& data_dir,
                                                                   std::string_view data_path) {
  using Listing = std::optional<UniqueDir>;
  auto parts = data_path_parts(data_path);
  if (!parts) return std::unexpected(parts.error());
  auto tree = DataTree::open(data_dir, false);
  if (!tree) return tree.error() == ENOENT ? std::expected<Listing, std::string>(Listing{}) : system_failure(tree.error());
  const std::span<const std::string> all(*parts);
  auto folder = tree->folder(all.first(all.empty() ? 0 : all.size() - 1), false);
  if (!folder) {
    if (folder.error() == ELOOP) return refused(data_path);
    // A file where a parent folder should be means the folder does not exist.
    if (folder.error() == ENOENT || folder.error() == ENOTDIR) return Listing{};
    return system_failure(folder.error());
  }
  UniqueFd listed = open_at(folder->get(), all.empty() ? "." : all.back(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!listed) {
    const int error = errno;
    if (error == ENOENT) return Listing{};
    // A file under the last name also gives ENOTDIR. Only a link is refused; the file falls
    // through to the system error, unlike a file standing in for a parent folder, which counts as
    // nothing there.
    if ((error == ENOTDIR || error == ELOOP) && is_link_at(folder->get(), all.back())) return refused(data_path);
    return system_failure(error);
  }
  DIR* dir = ::fdopendir(listed.get());
  if (dir == nullptr) return system_failure(errno);
  // A successful fdopendir takes over the descriptor, so it is released only now; on failure
  // above, listed still owns it.
  listed.release();
  return Listing(UniqueDir(dir));
}

std::expected<UniqueFd, std::string> make_data_folder(const fs::path& data_dir, std::string_view data_path) {
  auto parts = data_path_parts(data_path);
  if (!parts) return std::unexpected(parts.error());
  auto tree = DataTree::open(data_dir, true);
  if (!tree) return system_failure(tree.error());
  // The whole path is walked here, last component included, so an empty path yields the data
  // folder itself.
  auto folder = tree->folder(*parts, true);
  if (!folder) return folder.error() == ELOOP ? refused(data_path) : system_failure(folder.error());
  return std::move(*folder);
}

}  // namespace norvu
