/*
 * Keeps a list of listeners and runs each of them for an event, in the order they were added and
 * on the thread that emits.
 */
#include "bridge/events.h"

namespace norvu {

void EventBus::add_listener(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void EventBus::emit_all(const std::string& name, const Json& payload) const {
  emit(std::string(kAllWindows), name, payload);
}

void EventBus::emit_to(const std::string& label, const std::string& name, const Json& payload) const {
  emit(label, name, payload);
}

void EventBus::emit(const std::string& target, const std::string& name, const Json& payload) const {
  // The list is copied under the lock and run without it, so a listener may itself emit or add
  // another without deadlocking on mutex_.
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(mutex_);
    listeners = listeners_;
  }
  for (const auto& listener : listeners) listener(target, name, payload);
}

Json channel_envelope(std::int64_t channel_id, Json message) {
  Json envelope = Json::object();
  envelope["channel"] = channel_id;
  envelope["message"] = std::move(message);
  return envelope;
}

}  // namespace norvu
