#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace norvu {

// A one-way door: once opened it stays open, and every wait for it ends.
class Latch {
 public:
  void open();
  bool is_open() const;
  // Cancellable.
  boost::asio::awaitable<void> wait();

 private:
  using Wake = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  mutable std::mutex mutex_;
  bool open_ = false;
  std::vector<std::shared_ptr<Wake>> waiters_;
};

// A task on the run time that can be awaited or cancelled. Dropping the handle leaves the task running.
class TaskHandle {
 public:
  template <class T>
  static TaskHandle spawn(boost::asio::any_io_executor executor, boost::asio::awaitable<T> task) {
    // On a strand of its own, so that a cancellation (delivered on that strand) never races the task.
    auto state = std::make_shared<State>(boost::asio::make_strand(executor));
    boost::asio::co_spawn(state->executor, std::move(task),
                          boost::asio::bind_cancellation_slot(state->signal.slot(), [state](std::exception_ptr, auto&&...) {
                            state->ended.open();
                          }));
    return TaskHandle(std::move(state));
  }

  // Ends when the task has ended, however it ended. Cancellable.
  boost::asio::awaitable<void> join() const;
  // Asks the task to stop at its next suspension (or at once while it waits); a task that ended ignores it.
  void cancel() const;
  bool ended() const;

 private:
  struct State {
    explicit State(boost::asio::any_io_executor e) : executor(std::move(e)) {}
    boost::asio::any_io_executor executor;
    boost::asio::cancellation_signal signal;  // used only on `executor`
    Latch ended;
  };
  explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Waits for the task for at most `limit`, then cancels it and waits until it has really ended.
boost::asio::awaitable<void> join_or_abort(const TaskHandle& task, std::chrono::milliseconds limit);

// Cancels every task, then waits for each in order.
boost::asio::awaitable<void> abort_and_join(const std::vector<TaskHandle>& tasks);

}  // namespace norvu
