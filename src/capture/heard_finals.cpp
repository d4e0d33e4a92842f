/*
 * Keeps the final lines of one recording behind a mutex, as sessions add them and the page reads
 * them. The start time doubles as the switch: without it nothing is added and the answer is null.
 */
#include "capture/heard_finals.h"

#include <chrono>

namespace norvu {

void HeardFinals::begin(std::int64_t at_ms) {
  std::lock_guard lock(mutex_);
  started_ms_ = at_ms;
  finals_.clear();
  // clear() alone keeps the capacity; this asks for the memory back.
  finals_.shrink_to_fit();
}

void HeardFinals::add(std::string_view speaker, std::string_view text, std::int64_t at_ms) {
  if (text.empty()) return;
  std::lock_guard lock(mutex_);
  // A line that arrives after forget() is dropped until the next begin().
  if (!started_ms_) return;
  finals_.push_back({std::string(speaker), std::string(text), at_ms});
}

void HeardFinals::forget() {
  std::lock_guard lock(mutex_);
  started_ms_.reset();
  finals_.clear();
  finals_.shrink_to_fit();
}

Json HeardFinals::to_json() const {
  std::lock_guard lock(mutex_);
  if (!started_ms_) return nullptr;
  Json finals = Json::array();
  for (const auto& f : finals_) finals.push_back({{"speaker", f.speaker}, {"text", f.text}, {"at", f.at_ms}});
  return {{"startedAt", *started_ms_}, {"finals", std::move(finals)}};
}

std::int64_t epoch_ms_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace norvu
