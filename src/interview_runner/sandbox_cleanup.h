#pragma once
#include <string>

namespace norvu {

// Body of the sandbox clean-up thread: removes run folders left by earlier processes, once.
void remove_stale_test_sandboxes();

// The same walk over one runtime folder: every run folder whose owning process no longer exists is
// removed with everything in it, without following links. Folders of running processes (this one
// included) and every other name are left alone; failures only skip.
void remove_stale_test_sandboxes_in(const std::string& runtime_folder);

}  // namespace norvu
