#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace norvu {

// Buffers from this size on are asked to lie in large pages.
inline constexpr std::size_t kLargeBufferBytes = 4 * 1024 * 1024;

// Asks the system to back a large buffer's room (its whole pages) with large pages where it gives them: a
// page fault is dear on a virtual machine (touching 66 MB of fresh small pages took 0.7 s on the test
// machine, against 30 ms in large ones), and a buffer of many megabytes is thousands of small pages. Only
// advice: nothing changes where the system does not follow it. Call it before the room is first written.
inline void prefer_large_pages(const char* room, std::size_t size) {
  if (size < kLargeBufferBytes) return;
  constexpr std::uintptr_t kPage = 4096;
  const auto from = (reinterpret_cast<std::uintptr_t>(room) + kPage - 1) & ~(kPage - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(room) + size) & ~(kPage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace norvu
