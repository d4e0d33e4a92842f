#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace norvu {

// Large pages for the web process's JavaScript heap while a large library's first list is read. Reading
// 100,000 calls' heads grows the heap by several hundred megabytes of fresh memory, and on a virtual machine
// each of the ~160,000 small pages it touches is a dear fault; in 2 MiB pages the same reading took a fifth
// less time. Left on, the kernel goes on filling the engine's mappings with large pages, which raised the
// memory of a library of 10,000 calls by about a seventh; so they are asked for only while the page says so
// (the first reading of a large library), and the mappings so asked are asked no longer afterwards.
//
// The web process loads libnorvu-large-pages.so (from the program's folder) first, which stands in for its
// mmap and reads what is asked from a word this object shares with it through a memory file named in
// NORVU_LARGE_PAGES_SWITCH. Without that library nothing is set and `ask` does nothing.
class WebLargePages {
 public:
  WebLargePages();
  ~WebLargePages();
  WebLargePages(const WebLargePages&) = delete;
  WebLargePages& operator=(const WebLargePages&) = delete;

  // The library for the web process's LD_PRELOAD, or empty.
  const std::string& library() const { return library_; }
  // Wanted while the first list is read; once no longer, never again (a later reading grows the heap
  // little, and the memory it would cost outlasts it).
  void ask(bool wanted);
  // What the web process is told: 0 not yet, 1 wanted, 2 no longer.
  std::uint32_t asked() const;

 private:
  std::string library_;
  int fd_ = -1;
  std::atomic<std::uint32_t>* word_ = nullptr;
};

}  // namespace norvu
