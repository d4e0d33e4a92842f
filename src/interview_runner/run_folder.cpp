/*
 * Names, creates and deletes the folders of single runs below one runtime folder. The name carries
 * a pid, which run_folder_owner reads back from what run_folder_name wrote. RunFolder::create
 * makes the folder, and the object's destructor hands it to remove_tree, which works through open
 * directory descriptors so that a link inside the tree is unlinked and not entered. create makes
 * only the last part of the path, so the runtime folder must exist by then; ensure_private_folder
 * makes or checks it.
 */
#include "interview_runner/run_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace norvu {

namespace {

constexpr std::string_view kPrefix = "norvu.test.";

struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

// A folder of mode 0000 fails with EACCES, is given 0700 and opens on the second try. Other
// errors, such as a link met by O_NOFOLLOW, give -1 at once.
int open_folder_at(int parent, const char* name) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == EACCES && fchmodat(parent, name, 0700, AT_SYMLINK_NOFOLLOW) == 0)
    fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd;
}

// Some file systems leave d_type unknown, so only then is the entry itself examined. One that
// cannot be examined counts as no folder.
bool is_folder_entry(int parent, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat info;
  return fstatat(parent, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Unlinks every entry of the open folder that is not a folder and answers the names of those that are.
bool clear_files(int folder, std::vector<std::string>& subfolders) {
  struct stat info;
  // Unlinking entries needs write and search permission on the folder itself: one of mode 0500
  // opens well enough but would keep its files.
  if (fstat(folder, &info) == 0 && (info.st_mode & 0700) != 0700) fchmod(folder, info.st_mode | 0700);
  // closedir closes the descriptor it was given, so the listing gets a duplicate and the caller's
  // stays open.
  const int listing_fd = dup(folder);
  if (listing_fd < 0) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(fdopendir(listing_fd), closedir);
  if (!listing) {
    close(listing_fd);
    return false;
  }
  bool ok = true;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (is_folder_entry(folder, *entry)) subfolders.emplace_back(name);
    else if (unlinkat(folder, entry->d_name, 0) != 0 && errno != ENOENT) ok = false;
  }
  return ok;
}

bool remove_tree_at(int parent, const std::string& name) {
  struct stat info;
  if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return unlinkat(parent, name.c_str(), 0) == 0;

  // Depth-first without recursion or one descriptor per level: a test may nest folders as deep as it
  // likes. Only the current folder is open; ".." leads back, since nothing changes the tree any more.
  struct Level {
    std::string name;
    std::vector<std::string> subfolders;
  };
  FdCloser current{open_folder_at(parent, name.c_str())};
  if (current.fd < 0) return false;
  // The last level always describes the folder open in `current`; its list holds the subfolders
  // still to visit.
  std::vector<Level> levels(1, Level{name, {}});
  bool ok = clear_files(current.fd, levels.back().subfolders);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (!level.subfolders.empty()) {
      // The name leaves the list before the open, so a folder that cannot be opened is tried once
      // and its siblings still get their turn.
      const std::string child = std::move(level.subfolders.back());
      level.subfolders.pop_back();
      const int next = open_folder_at(current.fd, child.c_str());
      if (next < 0) {
        ok = false;
        continue;
      }
      close(current.fd);
      current.fd = next;
      // This may move the levels in memory, so `level` must not be used afterwards.
      levels.push_back(Level{child, {}});
      // clear_files stands first so that it runs even after an earlier failure.
      ok = clear_files(current.fd, levels.back().subfolders) && ok;
      continue;
    }
    // A folder is removed from the one above it: for a/b, b is finished first, ".." opens a, and b
    // is removed there. The topmost folder is left to the final unlinkat through `parent`.
    const std::string done = std::move(level.name);
    levels.pop_back();
    if (levels.empty()) break;
    const int up = openat(current.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(current.fd);
    current.fd = up;
    if (up < 0) return false;
    if (unlinkat(up, done.c_str(), AT_REMOVEDIR) != 0) ok = false;
  }
  close(current.fd);
  // Keeps the closer from closing the same descriptor again.
  current.fd = -1;
  return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

bool all_digits(std::string_view field) {
  if (field.empty()) return false;
  for (char c : field)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string default_runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is treated like an unset one.
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/norvu";
  return "/tmp/norvu-" + std::to_string(geteuid());
}

std::expected<void, std::string> ensure_private_folder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected("cannot create " + folder + ": " + std::strerror(errno));
  struct stat info;
  // lstat reports a link as a link, so one that points to a good folder is refused too.
  if (lstat(folder.c_str(), &info) != 0) return std::unexpected("cannot read " + folder + ": " + std::strerror(errno));
  // In a shared /tmp someone else may have made the name first, or planted a link.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
    return std::unexpected(folder + " is not a private folder of this user");
  return {};
}

std::string run_folder_name(std::uint32_t pid, std::uint64_t seconds, std::uint64_t counter) {
  return std::string(kPrefix) + std::to_string(pid) + "." + std::to_string(seconds) + "." + std::to_string(counter);
}

std::optional<std::uint32_t> run_folder_owner(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  std::vector<std::string_view> fields;
  // "1.2." yields a third, empty field, which all_digits then refuses.
  for (std::size_t start = 0;;) {
    const std::size_t dot = name.find('.', start);
    fields.push_back(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (fields.size() != 3) return std::nullopt;
  for (std::string_view field : fields)
    if (!all_digits(field)) return std::nullopt;
  std::uint64_t pid = 0;
  for (char c : fields[0]) {
    pid = pid * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit sum cannot overflow however long the field is.
    if (pid > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(pid);
}

bool remove_tree(const std::string& folder, const std::string& name) {
  FdCloser parent{open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (parent.fd < 0) return false;
  return remove_tree_at(parent.fd, name);
}

std::expected<RunFolder, std::string> RunFolder::create(const std::string& runtime_folder, const std::string& name) {
  const std::string path = runtime_folder + "/" + name;
  if (mkdir(path.c_str(), 0700) != 0) return std::unexpected("cannot create " + path + ": " + std::strerror(errno));
  return RunFolder(runtime_folder, name);
}

// The emptied name tells the destructor of `other` that it no longer owns the folder.
RunFolder::RunFolder(RunFolder&& other) noexcept
    : parent_(std::move(other.parent_)), name_(std::exchange(other.name_, std::string())) {}

RunFolder::~RunFolder() {
  if (!name_.empty()) remove_tree(parent_, name_);
}

}  // namespace norvu
