#pragma once
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/runtime.h"

namespace norvu {

namespace blocking_job_detail {

// One job of the blocking pool that answers its waiting task exactly once: with the job's result, or with
// `fallback` when the job throws or the pool drops it unrun (it is shutting down).
template <class Handler, class Job, class Result>
class BlockingJob {
 public:
  BlockingJob(Handler handler, Job job, Result fallback)
      : handler_(std::move(handler)), job_(std::move(job)), fallback_(std::move(fallback)) {}
  // A moved-from optional still holds a (moved-from) handler: empty it, so that only one copy answers.
  BlockingJob(BlockingJob&& other) noexcept
      : handler_(std::exchange(other.handler_, std::nullopt)),
        job_(std::move(other.job_)),
        fallback_(std::move(other.fallback_)) {}
  BlockingJob(const BlockingJob&) = delete;
  BlockingJob& operator=(const BlockingJob&) = delete;
  BlockingJob& operator=(BlockingJob&&) = delete;
  ~BlockingJob() {
    if (handler_) answer(std::move(fallback_));
  }

  void operator()() {
    std::optional<Result> result;
    try {
      result.emplace(job_());
    } catch (...) {
      result.reset();
    }
    answer(result ? std::move(*result) : std::move(fallback_));
  }

 private:
  void answer(Result result) {
    Handler handler = std::move(*handler_);
    handler_.reset();
    auto executor = boost::asio::get_associated_executor(handler);
    boost::asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
      std::move(handler)(std::move(result));
    });
  }

  std::optional<Handler> handler_;
  Job job_;
  Result fallback_;
};

}  // namespace blocking_job_detail

// Runs `job` on `pool` and resumes the calling task with its result, without holding a worker while it runs;
// `fallback` when the job did not complete (it threw, or the pool dropped it unrun).
// Not a coroutine, and the job travels as a plain function object: GCC 12 may copy what a coroutine frame
// holds bitwise.
template <class Job, class R = std::invoke_result_t<Job&>>
asio::awaitable<R> run_blocking_or(asio::thread_pool& pool, Job job, R fallback) {
  return asio::async_initiate<const asio::use_awaitable_t<>, void(R)>(
      [&pool](auto handler, Job job, R fallback) {
        asio::post(pool, blocking_job_detail::BlockingJob<decltype(handler), Job, R>(std::move(handler), std::move(job),
                                                                                     std::move(fallback)));
      },
      asio::use_awaitable, std::move(job), std::move(fallback));
}

// The same, answering empty when the job did not complete.
template <class Job, class R = std::invoke_result_t<Job&>>
asio::awaitable<std::optional<R>> run_blocking(asio::thread_pool& pool, Job job) {
  return asio::async_initiate<const asio::use_awaitable_t<>, void(std::optional<R>)>(
      [&pool](auto handler, Job job) {
        asio::post(pool, blocking_job_detail::BlockingJob<decltype(handler), Job, std::optional<R>>(
                             std::move(handler), std::move(job), std::nullopt));
      },
      asio::use_awaitable, std::move(job));
}

// The same on the run time's blocking pool.
template <class Job, class R = std::invoke_result_t<Job&>>
asio::awaitable<std::optional<R>> run_blocking(Runtime& runtime, Job job) {
  return run_blocking(runtime.blocking(), std::move(job));
}

}  // namespace norvu
