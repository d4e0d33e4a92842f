#include "interview_runner/interview_runner_commands.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <utility>

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "interview_runner/isolated_run.h"
#include "interview_runner/test_request.h"

namespace norvu {

namespace {

constexpr std::string_view kRunLost = "Couldn't start the isolated test.";

// The run as one job of the blocking pool. It answers exactly once: with the run's result, or, when the
// run throws or the pool drops the job unrun (it is shutting down), with kRunLost.
template <class Handler>
class BlockingRun {
 public:
  BlockingRun(Handler handler, std::string source, RunSettings settings)
      : handler_(std::move(handler)), source_(std::move(source)), settings_(std::move(settings)) {}
  // A moved-from optional still holds a (moved-from) handler: empty it, so that only one copy answers.
  BlockingRun(BlockingRun&& other) noexcept
      : handler_(std::exchange(other.handler_, std::nullopt)),
        source_(std::move(other.source_)),
        settings_(std::move(other.settings_)) {}
  ~BlockingRun() {
    if (handler_) answer(unavailable_result(kRunLost));
  }

  void operator()() {
    TestResult result;
    try {
      result = run_isolated_python_tests(std::move(source_), settings_);
    } catch (...) {
      result = unavailable_result(kRunLost);
    }
    answer(std::move(result));
  }

 private:
  void answer(TestResult result) {
    Handler handler = std::move(*handler_);
    handler_.reset();
    auto executor = asio::get_associated_executor(handler);
    asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
      std::move(handler)(std::move(result));
    });
  }

  std::optional<Handler> handler_;
  std::string source_;
  RunSettings settings_;
};

}  // namespace

asio::awaitable<TestResult> run_on_blocking_pool(asio::thread_pool& pool, std::string source, RunSettings settings) {
  // A plain function object carries the run to the pool: no coroutine lambda owns the source, whose
  // captures GCC 12 may copy bitwise.
  return asio::async_initiate<decltype(asio::use_awaitable), void(TestResult)>(
      [&pool](auto handler, std::string source, RunSettings settings) {
        asio::post(pool, BlockingRun<decltype(handler)>(std::move(handler), std::move(source), std::move(settings)));
      },
      asio::use_awaitable, std::move(source), std::move(settings));
}

void register_interview_runner_commands(CommandTable& table) {
  auto counter = std::make_shared<TestRunCounter>(1);
  table.add_task("run_interview_tests", [counter](Args args, CallContext call) -> asio::awaitable<CommandResult> {
    auto source = args.get<std::string>("source");
    if (!source) co_return std::unexpected(source.error());
    auto language = args.get<std::string>("language");
    if (!language) co_return std::unexpected(language.error());
    if (auto refusal = refuse_test_request(*source, *language)) co_return to_json(*refusal);
    co_return to_json(
        co_await run_on_blocking_pool(call.app->runtime.blocking(), std::move(*source), default_run_settings(counter)));
  });
}

}  // namespace norvu
