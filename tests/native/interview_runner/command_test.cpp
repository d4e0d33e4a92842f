/*
 * Sends `run_interview_tests` through the command table and waits for its answer. Bad arguments
 * come back as an error, while a language that cannot be run is a successful answer of kind
 * "unavailable". The last test bypasses the table and awaits run_on_blocking_pool with a real
 * Python program.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <future>

#include "bridge/dispatcher.h"
#include "interview_runner/interview_runner_commands.h"
#include "temp_folder.h"

namespace norvu {
namespace {

CommandResult call(const Json& args) {
  CommandTable table;
  register_interview_runner_commands(table);
  Runtime runtime(1, 1);
  // The answer may arrive on another thread, so the callback fills a promise and the final get()
  // blocks until it does. Locals captured by reference stay alive through that wait.
  std::promise<CommandResult> answer;
  EXPECT_TRUE(table.runs_as_task("run_interview_tests"));
  table.dispatch("run_interview_tests", args, CallContext{}, [&](CommandResult r) { answer.set_value(std::move(r)); },
                 runtime);
  return answer.get_future().get();
}

TEST(RunInterviewTestsCommand, ArgumentsMustBeTextsAndSourceIsReadFirst) {
  struct Case {
    Json args;
    std::string error;
  };
  // The empty object lacks both arguments and the error names `source`, which pins the reading
  // order.
  const Case cases[] = {
      {Json::object(), "invalid args `source` for command `run_interview_tests`: "},
      {{{"source", nullptr}, {"language", "python"}},
       "invalid args `source` for command `run_interview_tests`: invalid type: null, expected a string"},
      {{{"source", "print(1)"}}, "invalid args `language` for command `run_interview_tests`: "},
      {{{"source", "print(1)"}, {"language", 3}},
       "invalid args `language` for command `run_interview_tests`: invalid type: integer `3`, expected a string"},
  };
  for (const Case& c : cases) {
    const CommandResult result = call(c.args);
    ASSERT_FALSE(result) << c.args;
    // The reason after the prefix is the shell's own wording; where it is given here it is checked too.
    if (c.error.ends_with(": ")) EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    else EXPECT_EQ(result.error(), c.error);
  }
}

TEST(RunInterviewTestsCommand, RefusalsAnswerWithoutARun) {
  const CommandResult result = call({{"source", "print(1)"}, {"language", "ruby"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->dump(), R"({"kind":"unavailable","output":"Tests run here only for Python."})");
}

TEST(RunInterviewTestsCommand, RunsOnTheBlockingPool) {
  // Declared before the runtime, so the folder is removed after the runtime and its threads are
  // gone.
  TempFolder runtime_folder;
  RunSettings settings = default_run_settings(std::make_shared<TestRunCounter>(1));
  settings.runtime_folder = runtime_folder.path();
  Runtime runtime(1, 1);
  auto answer = asio::co_spawn(runtime.executor(), run_on_blocking_pool(runtime.blocking(), "print('hi')\n", settings),
                               asio::use_future);
  // get() rethrows anything the coroutine threw, so an exception fails the test here.
  EXPECT_EQ(answer.get(), (TestResult{TestKind::Passed, "hi\n"}));
}

}  // namespace
}  // namespace norvu
