#pragma once

namespace norvu {

// Application display names (lower case) whose calls are not announced.
struct RuleState {};

}  // namespace norvu
