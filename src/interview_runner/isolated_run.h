#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "interview_runner/test_result.h"
#include "platform/sandbox.h"

namespace norvu {

inline constexpr std::string_view kPythonMissing = "Install Python 3 to run the tests here.";
inline constexpr std::string_view kSandboxFailed =
    "Couldn't start an isolated Python test. Check that Python 3 is installed and that bubblewrap can run "
    "here.";
inline constexpr std::string_view kFatalPythonError = "Fatal Python error:";

// Gives each run of this program its own run folder name, also within one second.
using TestRunCounter = std::atomic<std::uint64_t>;

struct RunSettings {
  std::string path;            // the PATH searched for the interpreter
  std::string runtime_folder;  // where run folders are made
  std::string bwrap = "/usr/bin/bwrap";
  std::string init;  // norvu-sandbox-init
  std::chrono::milliseconds time_limit{10'000};
  std::shared_ptr<TestRunCounter> counter;
};

// The program's own PATH and runtime folder, bubblewrap from the system, norvu-sandbox-init beside the
// running executable, the 10 s limit.
RunSettings default_run_settings(std::shared_ptr<TestRunCounter> counter);

// "\nStopped after <limit in whole seconds> seconds: an infinite loop, or input too large."
std::string stop_line(std::chrono::milliseconds limit);

// The verdict on one sandboxed run: exit code 0 passes, any other code fails, and so does a stop at the
// time limit or a program the sandbox ended for an exit code it could not report. A program ended by any
// other signal, one that could not be started, or one whose output holds "Fatal Python error:" did not
// really run: unavailable.
TestResult classify_run(const SandboxOutcome& outcome, std::chrono::milliseconds limit);

// Runs `source` as a Python program (read from standard input, -I -B -X utf8) in a fresh sandbox whose
// only writable folder is a size-limited memory file system of its own. The run folder on disk names the
// run (the start-up clean-up finds a crashed program's runs by it) and is removed again before the
// answer, as is every process of the run. Blocks for the whole run.
// Throws only when a thread cannot be started.
TestResult run_isolated_python_tests(std::string source, const RunSettings& settings);

}  // namespace norvu
