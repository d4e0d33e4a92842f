#pragma once

namespace norvu {

// Body of the sandbox clean-up thread: removes run folders left by earlier processes, once.
void remove_stale_test_sandboxes();

}  // namespace norvu
