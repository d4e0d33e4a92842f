#pragma once
#include <exception>
#include <mutex>
#include <optional>

namespace norvu {

// A value behind a plain mutex that remembers when work holding it was aborted by an exception: from then
// on the value may be half-changed, so every later lock() fails for the rest of the process.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  class Locked {
   public:
    Locked(Locked&& other) noexcept : owner_(other.owner_), exceptions_(other.exceptions_) { other.owner_ = nullptr; }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    Locked& operator=(Locked&&) = delete;
    ~Locked() {
      if (owner_ == nullptr) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
      owner_->mutex_.unlock();
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class Guarded;
    explicit Locked(Guarded* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    int exceptions_;
  };

  // Blocks until the lock is free; empty when it is poisoned (the lock is then left free).
  std::optional<Locked> lock() {
    mutex_.lock();
    if (poisoned_) {
      mutex_.unlock();
      return std::nullopt;
    }
    return Locked(this);
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_{};
};

}  // namespace norvu
