/*
 * Runs one test source in a sandboxed Python and turns the way it ended into a verdict. The
 * interpreter and its library are located first, so that nothing is created on disk when they are
 * missing; then come the run folder, the sandbox description, the run and the verdict. The folder
 * object is a local that lives until the function returns and so spans the whole run.
 */
#include "interview_runner/isolated_run.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "interview_runner/python_runtime.h"
#include "interview_runner/run_folder.h"
#include "interview_runner/output_text.h"

namespace norvu {

namespace {

// The run's only writable place, as the test process sees it: its home, its temporary folder and where it
// starts. A memory file system of its own, so what the run writes there counts against its memory cap:
// the files and the address space together stay within 512 MiB.
constexpr const char* kScratchInside = "/tmp";
constexpr std::uint64_t kMemoryCap = 512ull * 1024 * 1024;
constexpr std::uint64_t kScratchBytes = 64ull * 1024 * 1024;

std::uint64_t seconds_since_epoch() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
  return now.tv_sec > 0 ? static_cast<std::uint64_t>(now.tv_sec) : 0;
}

std::string executable_folder() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

}  // namespace

RunSettings default_run_settings(std::shared_ptr<TestRunCounter> counter) {
  RunSettings settings;
  const char* path = std::getenv("PATH");
  // getenv returns null for an unset variable, and a string must not be built from null.
  settings.path = path ? path : "";
  settings.runtime_folder = default_runtime_folder();
  settings.init = executable_folder() + "/norvu-sandbox-init";
  settings.counter = std::move(counter);
  return settings;
}

// The cast drops fractions: 10,000 ms reads as 10 seconds and 1,999 ms as 1.
std::string stop_line(std::chrono::milliseconds limit) {
  return "\nStopped after " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
         " seconds: an infinite loop, or input too large.";
}

// The order of the tests matters. A timed-out run fails with its output kept, even if that holds
// the fatal-error text, whereas the same text makes a run with exit code 0 unavailable. The
// refusal signal passes the signal test and ends as a failure.
TestResult classify_run(const SandboxOutcome& outcome, std::chrono::milliseconds limit) {
  using Ending = SandboxOutcome::Ending;
  if (outcome.ending == Ending::NotStarted) return unavailable_result(kSandboxFailed);
  std::string text = output_text(outcome.output);
  if (outcome.ending == Ending::TimedOut) return {TestKind::Failed, text + stop_line(limit)};
  if (outcome.ending == Ending::Signalled && outcome.value != sandbox_refusal_signal())
    return unavailable_result(kSandboxFailed);
  if (text.find(kFatalPythonError) != std::string::npos) return unavailable_result(kSandboxFailed);
  const bool passed = outcome.ending == Ending::Exited && outcome.value == 0;
  return {passed ? TestKind::Passed : TestKind::Failed, std::move(text)};
}

TestResult run_isolated_python_tests(std::string source, const RunSettings& settings) {
  const auto executable = find_python_executable(settings.path);
  if (!executable) return unavailable_result(kPythonMissing);
  const auto install = locate_python_install(*executable);
  if (!install) return unavailable_result(kSandboxFailed);

  // fetch_add hands out the value before the increment, so concurrent runs get different numbers.
  // Without a counter each run uses 1.
  const std::uint64_t counter = settings.counter ? settings.counter->fetch_add(1) : 1;
  const std::string name = run_folder_name(static_cast<std::uint32_t>(getpid()), seconds_since_epoch(), counter);
  if (!ensure_private_folder(settings.runtime_folder)) return unavailable_result(kSandboxFailed);
  auto folder = RunFolder::create(settings.runtime_folder, name);
  if (!folder) return unavailable_result(kSandboxFailed);

  SandboxSpec spec;
  spec.bwrap = settings.bwrap;
  spec.init = settings.init;
  spec.mounts = python_mounts(*install);
  spec.mounts.push_back({SandboxMount::Kind::Scratch, "", kScratchInside, kScratchBytes});
  spec.environment = {{"HOME", kScratchInside}, {"TMPDIR", kScratchInside}};
  spec.work_dir = kScratchInside;
  // 512 MiB less the 64 MiB of scratch leaves 448 MiB, so a full scratch folder still keeps the
  // total within the cap.
  spec.address_space = kMemoryCap - kScratchBytes;
  spec.file_size = kScratchBytes;
  // The final "-" makes Python read its program from standard input. -I ignores PYTHON* variables
  // and the user's own packages, and -B writes no bytecode files.
  spec.command = {install->executable, "-I", "-B", "-X", "utf8", "-"};
  spec.time_limit = settings.time_limit;
  const SandboxOutcome outcome = run_in_sandbox(spec, std::move(source));
  return classify_run(outcome, settings.time_limit);
}

}  // namespace norvu
