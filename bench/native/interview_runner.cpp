// One passing sandboxed test run (run folder, bubblewrap, Python start, clean-up) beside starting the same
// interpreter outside any sandbox with `-I -c pass`. Prints the ratio of the two last.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "interview_runner/isolated_run.h"
#include "interview_runner/python_runtime.h"

namespace {

using namespace norvu;

// Times a bare interpreter start against a full run_isolated_python_tests call, both using what
// this fixture sets up once: a temporary runtime folder, the run settings and the interpreter's
// path. RatioReporter collects seconds per iteration under each benchmark's full name, and main
// divides the two, returning 1 when either is unavailable. The folder is removed when the fixture
// is destroyed at program exit.
struct Fixture {
  Fixture() {
    std::string pattern = "/tmp/norvu-runner-bench.XXXXXX";
    runtime = mkdtemp(pattern.data());
    settings = default_run_settings(std::make_shared<TestRunCounter>(1));
    settings.runtime_folder = runtime;
    python = find_python_executable(settings.path).value_or("/usr/bin/python3");
  }
  ~Fixture() { std::filesystem::remove_all(runtime); }
  std::string runtime, python;
  RunSettings settings;
};

// Built on the first call, so whichever benchmark runs first triggers the set-up.
Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void BM_PlainPython(benchmark::State& state) {
  const std::string& python = fixture().python;
  char* argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>("-I"), const_cast<char*>("-c"),
                  const_cast<char*>("pass"), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, python.c_str(), nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start python");
      return;
    }
    int status = 0;
    // Waiting puts the interpreter's whole life, not just its launch, into the iteration, and
    // leaves no zombie process behind.
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_PlainPython)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SandboxedPassingRun(benchmark::State& state) {
  for (auto _ : state) {
    const TestResult result = run_isolated_python_tests("pass\n", fixture().settings);
    // A run that failed early could look fast, so anything but a pass stops the benchmark with an
    // error.
    if (result.kind != TestKind::Passed) {
      state.SkipWithError(("run did not pass: " + result.output).c_str());
      return;
    }
  }
}
BENCHMARK(BM_SandboxedPassingRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's real time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.iterations > 0)
        seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // UseRealTime adds "/real_time" to the reported name, so the lookup needs the suffix.
  const auto plain = reporter.seconds.find("BM_PlainPython/real_time");
  const auto sandboxed = reporter.seconds.find("BM_SandboxedPassingRun/real_time");
  if (plain == reporter.seconds.end() || sandboxed == reporter.seconds.end() || plain->second <= 0) {
    std::printf("ratio sandboxed run / plain python: unavailable\n");
    return 1;
  }
  std::printf("ratio sandboxed run / plain python: %.2f\n", sandboxed->second / plain->second);
  return 0;
}
