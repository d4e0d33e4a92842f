#pragma once
#include <boost/asio/awaitable.hpp>

#include <string>

#include "interview_runner/isolated_run.h"
#include "interview_runner/test_result.h"
#include "runtime/runtime.h"

namespace norvu {

class CommandTable;

// run_interview_tests.
void register_interview_runner_commands(CommandTable& table);

// Runs the tests on `pool` and waits for them without holding the caller's thread. A run that ends
// without a result (it threw, or the pool dropped it) answers "Couldn't start the isolated test.".
asio::awaitable<TestResult> run_on_blocking_pool(asio::thread_pool& pool, std::string source, RunSettings settings);

}  // namespace norvu
