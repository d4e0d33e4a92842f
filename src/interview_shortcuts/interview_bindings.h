#pragma once
#include "text/json.h"

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/hotkey.h"

namespace norvu {

// One element of configure_interview_shortcuts' `bindings`: an action and its accelerator text, if any.
struct Binding {
  std::string action;
  std::optional<std::string> key;
};

// Reads the `bindings` argument: a list of {action, key} objects or [action, key] pairs. The error is the
// reason part of the argument error.
std::expected<std::vector<Binding>, std::string> parse_bindings(const Json& value);

bool is_interview_action(const std::string& action);

struct AppliedShortcuts {
  std::map<HotKey, std::string> registered;
  std::vector<std::string> failed;  // actions whose key could not be taken, in the order of the bindings
};

// Releases every hot key of `previous`, then registers the bindings in order. Unknown actions and bindings
// without a key are skipped silently; unreadable, repeated or refused keys name their action in `failed`.
AppliedShortcuts apply_interview_shortcuts(HotKeyFacility& facility, const std::map<HotKey, std::string>& previous,
                                           const std::vector<Binding>& bindings);

}  // namespace norvu
