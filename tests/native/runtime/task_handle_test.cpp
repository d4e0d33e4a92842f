/*
 * Exercises TaskHandle with coroutines that sleep and then set a shared flag, which tells a task
 * that ran out from one that was cancelled. One test gives join_or_abort() a limit longer and then
 * shorter than the task; the other hands abort_and_join() a mix of finished and running tasks.
 * Either way ended() must hold afterwards.
 */
#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "runtime/task_handle.h"
#include "stt/harness.h"

namespace norvu {
namespace {

using namespace testing;
using std::chrono::milliseconds;

asio::awaitable<int> sleeper(milliseconds how_long, std::shared_ptr<std::atomic<bool>> finished) {
  asio::steady_timer timer(co_await asio::this_coro::executor, how_long);
  // A cancelled wait throws here, so the flag below stays false.
  co_await timer.async_wait(asio::use_awaitable);
  finished->store(true);
  co_return 1;
}

TEST(TaskHandle, JoinOrAbortWaitsUpToTheLimitThenCancels) {
  Runtime runtime;
  struct Case {
    milliseconds task, limit;
    bool finishes;
  };
  for (const Case c : {Case{milliseconds(20), milliseconds(2000), true}, Case{milliseconds(5000), milliseconds(100), false}}) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto task = TaskHandle::spawn(runtime.executor(), sleeper(c.task, finished));
    const auto start = Clock::now();
    run(runtime, join_or_abort(task, c.limit));
    const auto took = Clock::now() - start;
    EXPECT_TRUE(task.ended());
    EXPECT_EQ(finished->load(), c.finishes);
    // Below both the 2000 ms limit and the 5000 ms task, so sitting out either one fails the test.
    EXPECT_LT(took, milliseconds(1500));
    if (!c.finishes) {
      EXPECT_GE(took, c.limit);
    }
  }
}

TEST(TaskHandle, AbortAndJoinEndsEveryTaskAndIgnoresFinishedOnes) {
  Runtime runtime;
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::vector<TaskHandle> tasks;
  tasks.push_back(TaskHandle::spawn(runtime.executor(), sleeper(milliseconds(0), finished)));
  run(runtime, tasks[0].join());
  // The first task has set the flag already; clearing it makes the last check speak for the two
  // long tasks.
  finished->store(false);
  tasks.push_back(TaskHandle::spawn(runtime.executor(), sleeper(milliseconds(60'000), finished)));
  tasks.push_back(TaskHandle::spawn(runtime.executor(), sleeper(milliseconds(60'000), finished)));
  run(runtime, abort_and_join(tasks));
  for (const auto& t : tasks) EXPECT_TRUE(t.ended());
  EXPECT_FALSE(finished->load());
}

}  // namespace
}  // namespace norvu
