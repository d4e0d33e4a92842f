#pragma once
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <optional>
#include <type_traits>

#include "runtime.h"

namespace norvu {

// Runs `job` on the blocking pool and resumes the calling task with its result, without holding a worker
// while it runs. Empty when the job did not complete (it threw).
template <class Job, class R = std::invoke_result_t<Job&>>
asio::awaitable<std::optional<R>> run_blocking(Runtime& runtime, Job job) {
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::optional<R>)>(
      [&runtime](auto handler, Job job) {
        auto resume = std::make_shared<decltype(handler)>(std::move(handler));
        asio::post(runtime.blocking(), [resume, job = std::move(job)]() mutable {
          std::optional<R> result;
          try {
            result.emplace(job());
          } catch (...) {
            result.reset();
          }
          auto executor = asio::get_associated_executor(*resume);
          asio::post(executor, [resume, result = std::move(result)]() mutable { std::move(*resume)(std::move(result)); });
        });
      },
      asio::use_awaitable, std::move(job));
}

}  // namespace norvu
