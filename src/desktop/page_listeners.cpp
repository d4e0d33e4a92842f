/*
 * Keeps window and event pairs in a set under one mutex. A repeated listen therefore adds nothing,
 * and a single unlisten ends it.
 */
#include "desktop/page_listeners.h"

namespace norvu {

void PageListeners::listen(std::string_view window, std::string_view event) {
  std::lock_guard lock(mutex_);
  pairs_.emplace(std::string(window), std::string(event));
}

void PageListeners::unlisten(std::string_view window, std::string_view event) {
  std::lock_guard lock(mutex_);
  pairs_.erase(std::pair{std::string(window), std::string(event)});
}

void PageListeners::page_reset(std::string_view window) {
  std::lock_guard lock(mutex_);
  // Drops the pairs of this window alone; other windows' pages keep their listeners.
  std::erase_if(pairs_, [window](const auto& pair) { return pair.first == window; });
}

bool PageListeners::listening(std::string_view window, std::string_view event) const {
  std::lock_guard lock(mutex_);
  return pairs_.contains(std::pair{std::string(window), std::string(event)});
}

}  // namespace norvu
