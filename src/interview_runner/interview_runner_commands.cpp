/*
 * Registers the command that runs Python tests and moves each run from the calling coroutine to
 * the blocking pool. An argument error fails the command, while a refused request is answered with
 * JSON like a finished run; neither reaches the pool.
 */
#include "interview_runner/interview_runner_commands.h"

#include <utility>

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "interview_runner/isolated_run.h"
#include "interview_runner/test_request.h"
#include "runtime/blocking_job.h"

namespace norvu {

namespace {

constexpr std::string_view kRunLost = "Couldn't start the isolated test.";

// The run as one job of the blocking pool: a plain function object that owns the source.
struct PythonTestJob {
  std::string source;
  RunSettings settings;
  // Moves the source out, so a job can be called only once.
  TestResult operator()() { return run_isolated_python_tests(std::move(source), settings); }
};

}  // namespace

asio::awaitable<TestResult> run_on_blocking_pool(asio::thread_pool& pool, std::string source, RunSettings settings) {
  return run_blocking_or(pool, PythonTestJob{std::move(source), std::move(settings)}, unavailable_result(kRunLost));
}

void register_interview_runner_commands(CommandTable& table) {
  // Shared by all calls and kept alive by the handler's copy of the pointer. A counter made per
  // call would give every run the number 1.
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
