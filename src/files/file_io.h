#pragma once
#include <dirent.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace norvu {

// Owns one file descriptor.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and reports the errno of a failed close (0 on success).
  int close();
  void reset();

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// An open() that is repeated when a signal interrupts it; errno is kept on failure.
UniqueFd open_file(const std::filesystem::path& path, int flags, unsigned mode = 0);

// Makes a folder's entries durable (new, renamed or removed names). File systems that cannot flush a
// folder are taken at their word.
std::expected<void, std::string> sync_folder(const std::filesystem::path& folder);

// Creates `folder` and every missing folder above it, each made durable in its parent.
std::expected<void, std::string> make_directories(const std::filesystem::path& folder);

}  // namespace norvu
