#pragma once
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <deque>
#include <functional>
#include <mutex>

namespace norvu {

// A mutex for coroutines: waiting for it suspends the task instead of blocking a worker thread.
// Needs no executor of its own, so a managed state can hold one before the run time exists.
class AsyncMutex {
 public:
  // Resumes the caller once it holds the mutex; pair with unlock() (or hold an AsyncMutex::Hold).
  template <class Token = boost::asio::use_awaitable_t<>>
  auto async_lock(Token token = {}) {
    return boost::asio::async_initiate<Token, void()>(
        [this](auto handler) {
          auto executor = boost::asio::get_associated_executor(handler);
          std::function<void()> resume = [handler = std::make_shared<decltype(handler)>(std::move(handler)),
                                          executor]() mutable {
            boost::asio::post(executor, [handler]() mutable { std::move(*handler)(); });
          };
          {
            std::lock_guard lock(mutex_);
            if (held_) {
              waiters_.push_back(std::move(resume));
              return;
            }
            held_ = true;
          }
          resume();
        },
        token);
  }

  void unlock() {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (waiters_.empty()) {
        held_ = false;
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();
    }
    next();  // ownership passes straight to the next waiter
  }

  // Releases the mutex when it goes out of scope, on every way out of a coroutine.
  class Hold {
   public:
    explicit Hold(AsyncMutex& m) : mutex_(&m) {}
    Hold(Hold&& other) noexcept : mutex_(other.mutex_) { other.mutex_ = nullptr; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;
    ~Hold() {
      if (mutex_) mutex_->unlock();
    }

   private:
    AsyncMutex* mutex_;
  };

 private:
  std::mutex mutex_;
  bool held_ = false;
  std::deque<std::function<void()>> waiters_;
};

}  // namespace norvu
