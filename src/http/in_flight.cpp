/*
 * Keeps a locked map from request id to exchange, handing displaced or taken exchanges back so
 * that callers cancel them outside the lock.
 */
#include "http/in_flight.h"

#include "http/exchange.h"

namespace norvu {

std::shared_ptr<http::Exchange> InFlight::insert(std::uint64_t id, std::shared_ptr<http::Exchange> exchange) {
  std::lock_guard lock(mutex_);
  // An unused id gets an empty slot here, so the exchange returned below is null when nothing was
  // displaced.
  auto& slot = entries_[id];
  return std::exchange(slot, std::move(exchange));
}

std::shared_ptr<http::Exchange> InFlight::take(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  auto exchange = std::move(it->second);
  entries_.erase(it);
  return exchange;
}

void InFlight::remove_own(std::uint64_t id, const http::Exchange* owner) {
  std::shared_ptr<http::Exchange> removed;  // released after the lock
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  // After id 7 is reused, the older request's ending finds another exchange here and leaves it
  // alone.
  if (it != entries_.end() && it->second.get() == owner) {
    removed = std::move(it->second);
    entries_.erase(it);
  }
}

bool InFlight::contains(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  return entries_.contains(id);
}

}  // namespace norvu
