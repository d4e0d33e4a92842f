#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace norvu {

// One entry of the sandbox's file system, applied in order after the system folders.
struct SandboxMount {
  enum class Kind {
    ReadOnly,  // source bound read-only at target
    Writable,  // source bound read-write at target
    Empty,     // an empty read-only folder hides what lies at target
    Scratch,   // a fresh writable memory file system of `size` bytes at target, gone with the sandbox
  };
  Kind kind;
  std::string source;
  std::string target;
  std::uint64_t size = 0;  // Scratch only
};

// A program run once inside bubblewrap: new user (no further ones allowed), pid, network, IPC, UTS and
// cgroup namespaces, no capabilities, a read-only root with the system folders read-only, only the
// environment given here, and a process filter that refuses new processes (threads stay allowed) and
// exit codes that a wait status cannot carry, tracing, the kernel keyrings (the run has an empty session
// keyring of its own) and memory files. Every process of the run is untraceable and carries the limits
// and the filter. At the time limit, and whenever the run ends otherwise, the whole PID namespace is ended.
struct SandboxSpec {
  std::string bwrap = "/usr/bin/bwrap";
  std::string init;  // norvu-sandbox-init, the sandbox's first process
  std::vector<SandboxMount> mounts;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string work_dir = "/";
  std::vector<std::string> command;  // command[0] is a path inside the sandbox
  std::chrono::milliseconds time_limit{10'000};
  std::chrono::milliseconds kill_grace{2'000};  // how long a stopped run may take to let go of its pipes
  std::uint64_t address_space = 512ull * 1024 * 1024;
  std::uint64_t file_size = 64ull * 1024 * 1024;  // the largest file any process of the run may write
  std::size_t output_cap = 20'000;
};

struct SandboxOutcome {
  enum class Ending {
    Exited,      // value: the exit code
    Signalled,   // value: the signal that ended the program
    TimedOut,    // stopped at the time limit
    NotStarted,  // the sandbox or the program could not be started; output is only diagnostic
  };
  Ending ending = Ending::NotStarted;
  int value = 0;
  // The first output_cap bytes the program wrote to standard output and standard error (one pipe), in
  // the order they reached it; the rest was read and dropped.
  std::string output;
};

// The signal with which the process filter ends a program that exits with a code outside 0..255.
int sandbox_refusal_signal();

// Runs spec.command with `input` on its standard input and blocks until it ends or is stopped. Never
// throws for failures of the sandbox; only a thread that cannot be started throws (std::system_error).
SandboxOutcome run_in_sandbox(const SandboxSpec& spec, std::string input);

}  // namespace norvu
