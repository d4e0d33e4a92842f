/*
 * Lets coroutines wait for a task's end or cancel it. Completion opens a latch that wakes its
 * waiters; joining waits on that latch, while cancelling posts a terminal signal to the task's own
 * strand and returns at once, so the helpers below join after they cancel.
 */
#include "runtime/task_handle.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace norvu {

namespace asio = boost::asio;

void Latch::open() {
  std::vector<std::shared_ptr<Wake>> waiters;
  {
    std::lock_guard lock(mutex_);
    open_ = true;
    waiters.swap(waiters_);
  }
  for (auto& wake : waiters) wake->try_send(boost::system::error_code{});
}

bool Latch::is_open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

asio::awaitable<void> Latch::wait() {
  auto wake = std::make_shared<Wake>(co_await asio::this_coro::executor, 1);
  {
    std::lock_guard lock(mutex_);
    // Checked and registered under one lock, so open() cannot slip between; a wake sent before the
    // receive below stays in the one-place buffer.
    if (open_) co_return;
    waiters_.push_back(wake);
  }
  // Whether woken or cancelled, this waiter must not be kept (or woken) later.
  struct Forget {
    Latch& latch;
    const std::shared_ptr<Wake>& wake;
    ~Forget() {
      std::lock_guard lock(latch.mutex_);
      std::erase(latch.waiters_, wake);
    }
  } forget{*this, wake};
  co_await wake->async_receive(asio::use_awaitable);
}

asio::awaitable<void> TaskHandle::join() const { co_await state_->ended.wait(); }

void TaskHandle::cancel() const {
  if (state_->ended.is_open()) return;
  asio::post(state_->executor, [state = state_] {
    // Looked at again on the strand, since the task may have ended while this was queued.
    if (!state->ended.is_open()) state->signal.emit(asio::cancellation_type::terminal);
  });
}

bool TaskHandle::ended() const { return state_->ended.is_open(); }

asio::awaitable<void> join_or_abort(const TaskHandle& task, std::chrono::milliseconds limit) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // The first to finish cancels the other; losing to the timer ends this wait, not the task
  // itself.
  auto first = co_await (task.join() || timer.async_wait(asio::use_awaitable));
  if (first.index() == 0) co_return;
  task.cancel();
  co_await task.join();
}

asio::awaitable<void> abort_and_join(const std::vector<TaskHandle>& tasks) {
  // Cancelling all before the first join lets the tasks wind down side by side.
  for (const auto& task : tasks) task.cancel();
  for (const auto& task : tasks) co_await task.join();
}

}  // namespace norvu
