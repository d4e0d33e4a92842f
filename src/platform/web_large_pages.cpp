/*
 * Shares one 32-bit word with the web process through an in-memory file and moves it forward
 * through three states. The constructor sets up the file, the mapping and the variable naming it;
 * if a step before the mapping is complete fails, `word_` stays null and `library_` empty, which
 * turns the other methods into no-ops.
 */
#include "platform/web_large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace norvu {

namespace {

constexpr const char* kLibrary = "libnorvu-large-pages.so";
constexpr std::uint32_t kWanted = 1;
constexpr std::uint32_t kDone = 2;

}  // namespace

WebLargePages::WebLargePages() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  const std::filesystem::path library = exe.parent_path() / kLibrary;
  if (!std::filesystem::is_regular_file(library, ec)) return;
  fd_ = ::memfd_create("norvu-large-pages", MFD_CLOEXEC);
  if (fd_ < 0) return;
  void* word = MAP_FAILED;
  // Growing the new file fills it with zeros, so the word starts as 0, "not yet", without being
  // written.
  if (::ftruncate(fd_, static_cast<off_t>(sizeof(std::uint32_t))) == 0)
    word = ::mmap(nullptr, sizeof(std::uint32_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (word == MAP_FAILED) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  word_ = static_cast<std::atomic<std::uint32_t>*>(word);
  // Set only once the mapping exists, so a library name is not given out without a word behind it.
  library_ = library.string();
  // The web process opens the file through this process's descriptor: nothing is left on disk.
  const std::string path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_);
  ::setenv("NORVU_LARGE_PAGES_SWITCH", path.c_str(), 1);
}

WebLargePages::~WebLargePages() {
  if (word_ != nullptr) ::munmap(word_, sizeof(std::uint32_t));
  // The path in NORVU_LARGE_PAGES_SWITCH leads through this descriptor, so it has to stay open
  // until the web process has opened the file.
  if (fd_ >= 0) ::close(fd_);
}

void WebLargePages::ask(bool wanted) {
  if (word_ == nullptr) return;
  // The exchange succeeds only from the expected state: ask(false) at 0 leaves 0, ask(true) at 2
  // leaves 2, and so the word can only go 0, 1, 2.
  std::uint32_t from = wanted ? 0 : kWanted;  // wanted only from "not yet", done only once wanted
  word_->compare_exchange_strong(from, wanted ? kWanted : kDone);
}

std::uint32_t WebLargePages::asked() const { return word_ != nullptr ? word_->load() : 0; }

}  // namespace norvu
