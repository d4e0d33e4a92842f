// Loaded first into WebKit's web process (LD_PRELOAD, platform/web_large_pages.h): stands in for mmap, so that
// the JavaScript engine's heap, which grows by new anonymous mappings of 2 to 32 MiB, can be asked to lie in
// large pages, and the engine's allocator to keep its free memory, while the program says so. The program
// names a switch file in NORVU_LARGE_PAGES_SWITCH; without it, or where it cannot be read, every mapping is
// made exactly as before and the allocator left alone.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "large_pages_switch.h"

namespace {

using norvu::large_pages::Advisor;

// Made before any constructor runs (a constant), so that a mapping made earlier is passed on untouched.
constinit Advisor advisor(::madvise);

void* map(void* at, std::size_t size, int prot, int flags, int fd, off_t offset) {
  // The system call itself: looking up the next mmap would allocate, and the allocator may map.
  const long made = ::syscall(SYS_mmap, at, size, prot, flags, fd, offset);
  return reinterpret_cast<void*>(made);
}

__attribute__((constructor)) void watch_switch() {
  const char* path = std::getenv("NORVU_LARGE_PAGES_SWITCH");
  if (path == nullptr || *path == '\0') return;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  void* word = map(nullptr, sizeof(std::uint32_t), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (word == MAP_FAILED) return;
  // The engine is loaded by now (constructors run once every library the process starts with is).
  advisor.watch(static_cast<const std::atomic<std::uint32_t>*>(word), norvu::large_pages::engine_free_memory_age());
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* mmap(void* at, std::size_t size, int prot, int flags, int fd,
                                                  off_t offset) {
  void* made = map(at, size, prot, flags, fd, offset);
  advisor.mapped(made == MAP_FAILED ? nullptr : made, size, flags);
  return made;
}

__attribute__((visibility("default"))) void* mmap64(void* at, std::size_t size, int prot, int flags, int fd,
                                                    off_t offset) {
  return mmap(at, size, prot, flags, fd, offset);
}
}
