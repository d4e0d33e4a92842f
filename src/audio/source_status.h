#pragma once
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace norvu {

// What is known about one source during a recording or a sound check. The stream callback touches only the
// atomics; the warning's lock is taken only to replace or copy the text.
class SourceStatus {
 public:
  void set_warning(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    warning_ = std::move(text);
  }
  std::optional<std::string> warning() const {
    std::lock_guard lock(mutex_);
    return warning_;
  }

  // Atomic maximum. Levels are never negative, and non-negative floats order like their bit patterns taken
  // as unsigned integers, so the comparison needs no float load.
  void raise_peak(float level) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(level);
    std::uint32_t seen = peak_bits_.load(std::memory_order_relaxed);
    while (bits > seen && !peak_bits_.compare_exchange_weak(seen, bits, std::memory_order_relaxed)) {
    }
  }
  float peak() const { return std::bit_cast<float>(peak_bits_.load(std::memory_order_relaxed)); }

  void mark_heard() { heard_.store(true, std::memory_order_relaxed); }
  bool heard() const { return heard_.load(std::memory_order_relaxed); }

  // Input frames that reached the pipeline, so that a sound check can tell a silent device from a dead one.
  void count_frames(std::uint64_t frames) { frames_.fetch_add(frames, std::memory_order_relaxed); }
  std::uint64_t frames() const { return frames_.load(std::memory_order_relaxed); }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> warning_;
  std::atomic<std::uint32_t> peak_bits_{0};
  std::atomic<bool> heard_{false};
  std::atomic<std::uint64_t> frames_{0};
};

}  // namespace norvu
