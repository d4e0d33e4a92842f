#pragma once
#include <glib.h>

#include <cstddef>

namespace norvu {

// Hands the room of large messages back to the system once they have passed. The C library's allocator keeps
// what is freed for later use, and large texts (a batch of call heads, a whole call, a cache file in pieces)
// freed among smaller blocks leave pages it never gives back on its own: after 100,000 calls' heads were
// listed from the head cache the program held 74 MiB of such pages (200 MiB against 126 MiB once handed
// back). A pause of `kQuietMs` after the last large message hands them back, on a worker thread, so neither
// a message nor the windows wait for it. Main thread only.
class FreedMemory {
 public:
  // A message at least this large counts.
  static constexpr std::size_t kLargeBytes = 256 * 1024;
  static constexpr guint kQuietMs = 2000;

  FreedMemory() = default;
  ~FreedMemory();
  FreedMemory(const FreedMemory&) = delete;
  FreedMemory& operator=(const FreedMemory&) = delete;

  // A message of `bytes` passed (or is about to be let go).
  void passed(std::size_t bytes);

 private:
  static gboolean on_quiet(gpointer data);
  guint timer_ = 0;
};

}  // namespace norvu
