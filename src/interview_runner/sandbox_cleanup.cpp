#include "interview_runner/sandbox_cleanup.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>

#include <climits>
#include <memory>
#include <vector>

#include "interview_runner/run_folder.h"

namespace norvu {

namespace {

// Only "no such process" makes a folder stale; a process we may not signal is somebody's, and running.
bool process_is_gone(std::uint32_t pid) {
  // Linux pids are positive and below 2^22; kill() would read 0 or a larger number as a process group.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return true;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

void remove_stale_test_sandboxes_in(const std::string& runtime_folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(runtime_folder.c_str()), closedir);
  if (!listing) return;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(listing.get())) {
    const auto owner = run_folder_owner(entry->d_name);
    if (owner && process_is_gone(*owner)) stale.emplace_back(entry->d_name);
  }
  listing.reset();
  for (const std::string& name : stale) remove_tree(runtime_folder, name);
}

void remove_stale_test_sandboxes() {
  const std::string folder = default_runtime_folder();
  // A folder that is not this user's own is not ours to clean.
  if (!ensure_private_folder(folder)) return;
  remove_stale_test_sandboxes_in(folder);
}

}  // namespace norvu
