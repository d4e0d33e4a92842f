/*
 * Reads, writes, lists and stats files under a data folder. The public functions first pass their
 * path to resolve_data_path and return its refusal before doing anything else. Failures travel as
 * text in std::expected, while a path that does not exist is an ordinary empty result when
 * reading. Writing fills a temporary file, then renames it over the target, and listings leave
 * such temporaries out.
 */
#include "shell/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/file_io.h"
#include "shell/file_paths.h"
#include "text/utf8.h"

namespace norvu {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> system_failure(int error) { return std::unexpected(system_error_text(error)); }

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  // write may take fewer bytes than offered: if 4 of 10 are taken, the remaining 6 go into the
  // next round.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // Interrupted before a byte was written, so the same range is tried again.
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    // Without this exit, a write that makes no progress would loop forever.
    if (n == 0) return std::unexpected("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

bool hidden(std::string_view name) {
  return !name.empty() && (name.front() == '.' || name.ends_with(kTemporarySuffix));
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const DataFolder& data_dir, std::string_view data_path,
                                                       std::string_view bytes) {
  auto target = resolve_data_path(data_dir, data_path);
  if (!target) return std::unexpected(target.error());
  // A file cannot replace the data folder, and its temporary file would land outside it.
  if (*target == data_dir) return std::unexpected("path not allowed: " + std::string(data_path));
  const fs::path folder = target->parent_path();
  if (auto made = make_directories(folder); !made) return made;

  const fs::path temporary = temporary_path_for(*target);
  // O_NOFOLLOW: a link planted under the temporary name must not send the bytes anywhere else.
  UniqueFd file = open_file(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (!file) return system_failure(errno);
  if (auto written = write_all(file.get(), bytes); !written) return written;
  // The bytes must reach the disk before the rename; otherwise a crash could leave the target's
  // name on incomplete content.
  if (::fsync(file.get()) != 0) return system_failure(errno);
  // Closed by hand because close can still report a write error, which has to stop the rename.
  if (const int error = file.close(); error != 0) return system_failure(error);
  // rename swaps the name in one step, so a reader opening the target gets the whole old file or
  // the whole new one.
  if (::rename(temporary.c_str(), target->c_str()) != 0) return system_failure(errno);
  // An error from here arrives after the target has already been replaced.
  return sync_folder(folder);
}

std::expected<std::vector<ListDirEntry>, std::string> list_dir(const DataFolder& data_dir, std::string_view data_path) {
  auto folder = resolve_data_path(data_dir, data_path);
  if (!folder) return std::unexpected(folder.error());
  UniqueDir dir(::opendir(folder->c_str()));
  if (!dir) {
    // Saved because the lstat below may overwrite errno.
    const int error = errno;
    if (error == ENOENT) return std::vector<ListDirEntry>{};
    // A file where a parent folder should be means the folder does not exist; the named path itself
    // being a file is an error.
    struct stat st {};
    // With "a" a regular file, listing "a/b" fails in lstat too and gives an empty list; listing
    // "a" passes lstat and returns the error.
    if (error == ENOTDIR && ::lstat(folder->c_str(), &st) != 0) return std::vector<ListDirEntry>{};
    return system_failure(error);
  }
  std::vector<ListDirEntry> entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    std::string name = utf8_lossy(raw);
    if (hidden(name)) continue;
    // A symbolic link counts as no folder, even when it points to one.
    bool is_dir = entry->d_type == DT_DIR;
    // Some file systems do not fill in d_type, so the entry itself has to be asked.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      // Uses the raw d_name, since the converted name may no longer match the bytes on disk. An
      // entry that cannot be examined is left out.
      if (::fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      is_dir = S_ISDIR(st.st_mode);
    }
    entries.push_back({std::move(name), is_dir});
  }
  return entries;
}

// The outer layer carries failures, the inner one absence: an existing empty file gives an empty
// string, a missing file no value.
std::expected<std::optional<std::string>, std::string> read_text(const DataFolder& data_dir,
                                                                 std::string_view data_path) {
  auto path = resolve_data_path(data_dir, data_path);
  if (!path) return std::unexpected(path.error());
  UniqueFd file = open_file(*path, O_RDONLY);
  if (!file) {
    // ENOTDIR: a file stands where a parent folder should be, so the path does not exist.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>{};
    return system_failure(errno);
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // Checked on the whole text, because a multi-byte character may be split between two reads.
  if (!is_valid_utf8(text)) return std::unexpected("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(text));
}

std::expected<std::optional<FileStatEntry>, std::string> stat_data_path(const DataFolder& data_dir,
                                                                        std::string_view data_path) {
  auto path = resolve_data_path(data_dir, data_path);
  if (!path) return std::unexpected(path.error());
  struct stat st {};
  if (::lstat(path->c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<FileStatEntry>{};
    return system_failure(errno);
  }
  // lstat does not follow links, so links, like folders, give no value.
  if (!S_ISREG(st.st_mode)) return std::optional<FileStatEntry>{};
  FileStatEntry entry;
  // A time before 1970 would wrap to a huge unsigned number, so modified_ms keeps its default. 1 s
  // and 500000000 ns give 1500.
  if (st.st_mtim.tv_sec >= 0)
    entry.modified_ms = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
                        static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
  entry.size = static_cast<std::uint64_t>(st.st_size);
  return std::optional<FileStatEntry>(entry);
}

}  // namespace norvu
