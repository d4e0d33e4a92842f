#include "interview_runner/sandbox_cleanup.h"

namespace norvu {

void remove_stale_test_sandboxes() {}

}  // namespace norvu
