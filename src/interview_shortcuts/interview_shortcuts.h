#pragma once
#include <map>
#include <optional>
#include <string>

#include "platform/hotkey.h"
#include "runtime/async_mutex.h"
#include "runtime/guarded.h"

namespace norvu {

// The registered interview hot keys and their actions.
struct InterviewShortcuts {
  // Exactly the interview hot keys registered with the facility, each with its action name.
  Guarded<std::map<HotKey, std::string>> registered;
  // Held for a whole re-registration so that two never overlap; guards no data of its own.
  AsyncMutex apply_lock;

  // The action of a pressed hot key; empty when none is registered (or the map is unusable).
  std::optional<std::string> action_for(const HotKey& key) {
    auto map = registered.lock();
    if (!map) return std::nullopt;
    auto it = (*map)->find(key);
    if (it == (*map)->end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace norvu
