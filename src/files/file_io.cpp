/*
 * Turns POSIX file calls into owned descriptors and error results, and makes new folders durable.
 * make_directories tries the deepest folder first, climbs only while a parent is missing, and
 * flushes each parent on the way back down. open_file leaves its error in errno, so a caller must
 * read that before another system call.
 */
#include "files/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_paths.h"

namespace norvu {

namespace fs = std::filesystem;

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  const int rc = ::close(fd_);
  // Cleared even on failure, so a second close returns 0 and the destructor cannot close a reused
  // number.
  fd_ = -1;
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  return rc == 0 || errno == EINTR ? 0 : errno;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

UniqueFd open_file(const fs::path& path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

std::expected<void, std::string> sync_folder(const fs::path& folder) {
  UniqueFd fd = open_file(folder, O_RDONLY | O_DIRECTORY);
  if (!fd) return std::unexpected(system_error_text(errno));
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return std::unexpected(system_error_text(errno));
  return {};
}

namespace {

bool is_folder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 0 when the folder was made or already was one, else the errno.
int make_one(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0777) == 0) return 0;
  const int error = errno;
  // Another process may have made the folder since the caller's check; a plain file of that name
  // stays an error.
  if (error == EEXIST && is_folder(folder)) return 0;
  return error;
}

}  // namespace

std::expected<void, std::string> make_directories(const fs::path& folder) {
  if (folder.empty() || is_folder(folder)) return {};
  int error = make_one(folder);
  // For /a/b/c with only /a present, /a/b is made first, then c is tried again.
  if (error == ENOENT && folder.has_relative_path() && folder.parent_path() != folder) {
    if (auto up = make_directories(folder.parent_path()); !up) return up;
    error = make_one(folder);
  }
  if (error != 0) return std::unexpected(system_error_text(error));
  return sync_folder(folder.parent_path());
}

}  // namespace norvu
