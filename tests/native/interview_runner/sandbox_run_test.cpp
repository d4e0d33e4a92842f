#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <linux/keyctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>

#include "interview_runner/isolated_run.h"
#include "interview_runner/python_runtime.h"
#include "temp_folder.h"

namespace norvu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs against the real interpreter on this program's PATH in the real sandbox, with a short limit and
// a runtime folder of the test's own that must be empty again after every run.
class SandboxRun : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = default_run_settings(std::make_shared<TestRunCounter>(1));
    settings.runtime_folder = runtime.path();
    settings.time_limit = 2s;
  }
  void TearDown() override {
    for (const auto& entry : fs::directory_iterator(runtime.path()))
      ADD_FAILURE() << "left behind: " << entry.path();
  }
  TestResult run(const std::string& source) { return run_isolated_python_tests(source, settings); }
  // Runs `attempt` in a try block: the sandbox must stop it with an OSError or ImportError ("blocked");
  // getting past it prints "ESCAPED".
  void expect_blocked(const std::string& attempt) {
    std::string program = "try:\n";
    for (std::size_t at = 0, end; at < attempt.size(); at = end + 1) {
      end = std::min(attempt.find('\n', at), attempt.size());
      program += "    " + attempt.substr(at, end - at) + "\n";
    }
    program += "    print('ESCAPED')\nexcept (OSError, ImportError) as e:\n    print('blocked', type(e).__name__)\n";
    const TestResult result = run(program);
    EXPECT_EQ(result.kind, TestKind::Passed) << attempt << "\n" << result.output;
    EXPECT_TRUE(result.output.starts_with("blocked")) << attempt << "\n" << result.output;
  }

  TempFolder runtime;
  RunSettings settings;
};

TEST_F(SandboxRun, VerdictComesFromThePythonProcess) {
  struct Case {
    const char* source;
    TestKind kind;
    const char* output;  // nullptr: only the kind is checked
  };
  const Case cases[] = {
      {"print('ok')\n", TestKind::Passed, "ok\n"},
      {"", TestKind::Passed, ""},
      {"import sys\nprint('err', file=sys.stderr)\nprint('out')\n", TestKind::Passed, nullptr},
      {"assert 1 == 2, 'wrong answer'\n", TestKind::Failed, nullptr},
      {"import sys\nsys.exit(3)\n", TestKind::Failed, ""},
      {"import sys\nprint('x', flush=True)\nsys.exit(256)\n", TestKind::Failed, "x\n"},  // not a truncated 0
      {"import os\nos._exit(512)\n", TestKind::Failed, ""},
      {"import sys\nsys.exit(-256)\n", TestKind::Failed, ""},
      {"def broken(:\n", TestKind::Failed, nullptr},
      {"try:\n    input()\nexcept EOFError:\n    print('eof')\n", TestKind::Passed, "eof\n"},
      {"import threading\nt = threading.Thread(target=print, args=('thread',))\nt.start(); t.join()\n",
       TestKind::Passed, "thread\n"},
      {"print('Fatal Python error: pretend')\n", TestKind::Unavailable, kSandboxFailed.data()},
      {"import os, signal\nos.kill(os.getpid(), signal.SIGSEGV)\n", TestKind::Unavailable, kSandboxFailed.data()},
  };
  for (const Case& c : cases) {
    const TestResult result = run(c.source);
    EXPECT_EQ(result.kind, c.kind) << c.source << "\n" << result.output;
    if (c.output) EXPECT_EQ(result.output, c.output) << c.source;
  }
  EXPECT_NE(run("def broken(:\n").output.find("SyntaxError"), std::string::npos);
  EXPECT_NE(run("assert 1 == 2, 'wrong answer'\n").output.find("AssertionError: wrong answer"), std::string::npos);
}

TEST_F(SandboxRun, StandardOutputAndErrorShareOnePipeInWriteOrder) {
  const TestResult result = run("import sys\nfor i in range(3):\n    print(i, flush=True)\n    print('e', i, file=sys.stderr, flush=True)\n");
  EXPECT_EQ(result.kind, TestKind::Passed);
  EXPECT_EQ(result.output, "0\ne 0\n1\ne 1\n2\ne 2\n");
}

TEST_F(SandboxRun, KeepsTheFirst20000BytesAndDrainsTheRest) {
  const TestResult plain = run("import sys\nsys.stdout.write('a' * 30000)\n");
  EXPECT_EQ(plain.kind, TestKind::Passed);
  EXPECT_EQ(plain.output, std::string(20000, 'a'));
  // 'x' and 9,999 two-byte characters fill 19,999 bytes; the cap cuts the next one in half.
  const TestResult cut = run("import sys\nsys.stdout.write('x' + '\\u00e9' * 15000)\n");
  std::string expected = "x";
  for (int i = 0; i < 9999; ++i) expected += "\xC3\xA9";
  expected += "\xEF\xBF\xBD";
  EXPECT_EQ(cut.output, expected);
}

TEST_F(SandboxRun, StopsAnEndlessProgramAtTheLimit) {
  const auto started = std::chrono::steady_clock::now();
  const TestResult result = run("print('looping', flush=True)\nwhile True:\n    pass\n");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(result.kind, TestKind::Failed);
  EXPECT_EQ(result.output, "looping\n" + stop_line(2s));
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 4s);
}

TEST_F(SandboxRun, MemoryExhaustionIsAnAllocationFailureInsidePython) {
  const TestResult result = run("block = bytearray(600 * 1024 * 1024)\n");
  EXPECT_EQ(result.kind, TestKind::Failed) << result.output;
  EXPECT_NE(result.output.find("MemoryError"), std::string::npos) << result.output;
}

TEST_F(SandboxRun, AProgramThatStopsReadingItsInputEarlyDoesNotEndTheRunner) {
  // The tokenizer gives up on the first line and Python exits with most of its input unread.
  const TestResult result = run("$\n" + std::string(900'000, '#'));
  EXPECT_EQ(result.kind, TestKind::Failed);
  EXPECT_NE(result.output.find("SyntaxError"), std::string::npos) << result.output;
}

// Each escape prints "blocked" when the sandbox stops it; reaching the line after it prints "ESCAPED".
TEST_F(SandboxRun, EscapesFailInsideTheSandbox) {
  TempFolder outside;
  write_file(outside / "secret", "secret");
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const char* home = std::getenv("HOME");
  const std::string home_path = home ? home : "/root";

  const std::string attempts[] = {
      "import socket\ns = socket.create_connection(('127.0.0.1', " + port + "), timeout=1)",
      "import os\nos.fork()",
      "import subprocess\nsubprocess.run(['/usr/bin/true'])",
      "import os\nos.posix_spawn('/usr/bin/true', ['true'], {})",
      "import os\nos.listdir('" + home_path + "')",
      "open('" + outside / "secret" + "').read()",
      "open('" + outside / "new" + "', 'w').write('x')",
      "open('" + runtime.path() + "/sibling', 'w').write('x')",
      "open('/usr/lib/norvu-was-here', 'w').write('x')",
      "open('/escape', 'w').write('x')",
      "open('/dev/shm/x', 'w').write('x')",
      "import yaml",  // from dist-packages, where the system has it
  };
  for (const std::string& attempt : attempts) expect_blocked(attempt);
  close(listener);
  EXPECT_FALSE(fs::exists(outside / "new"));
  EXPECT_EQ(read_file(outside / "secret"), "secret");
}

// A call through the C library that raises OSError when refused, as the standard library's own do.
std::string libc_call(const std::string& call) {
  return "import ctypes\nlibc = ctypes.CDLL(None, use_errno=True)\nif (" + call +
         ") < 0:\n    raise OSError(ctypes.get_errno(), 'refused')";
}

// What the run's own first process and the user's kernel keys would give a program that got at them:
// new processes outside the filter, a life beyond the limit, the user's secrets, memory beyond the cap.
TEST_F(SandboxRun, EscapesThroughTheFirstProcessKeysAndMemoryFail) {
  // A key in the session keyring this test (and so the sandbox's caller) holds.
  const char secret[] = "norvu-keyring-secret";
  const long key = syscall(SYS_add_key, "user", "norvu-test-key", secret, sizeof secret - 1,
                           KEY_SPEC_SESSION_KEYRING);
  const char* const gib_in_chunks = "for i in range(1024):\n    os.write(fd, b'x' * (1 << 20))";
  const std::string attempts[] = {
      libc_call("libc.ptrace(16, 1, 0, 0)"),  // PTRACE_ATTACH to the first process
      libc_call("libc.ptrace(0, 0, 0, 0)"),   // PTRACE_TRACEME
      libc_call("libc.syscall(310, 1, 0, 0, 0, 0, 0)"),  // process_vm_readv of the first process
      libc_call("libc.syscall(311, 1, 0, 0, 0, 0, 0)"),  // process_vm_writev
      "open('/proc/1/mem', 'rb').read(1)",
      "open('/proc/1/environ', 'rb').read()",
      libc_call("libc.syscall(250, 0, -3, 0)"),  // the session keyring's id
      libc_call("libc.syscall(248, b'user', b'planted', b'x', 1, -3)"),  // add_key
      libc_call("libc.syscall(249, b'user', b'norvu-test-key', None, 0)"),  // request_key
      "import os\nfd = os.memfd_create('hold')\n" + std::string(gib_in_chunks),
      "import os\nfd = os.open('/dev/shm/hold', os.O_CREAT | os.O_WRONLY)\n" + std::string(gib_in_chunks),
      // One file stops at the file-size limit, many files at the size of the folder.
      "import os\nfd = os.open('/tmp/hold', os.O_CREAT | os.O_WRONLY)\n" + std::string(gib_in_chunks),
      "for i in range(1024):\n    open('/tmp/hold%d' % i, 'wb').write(b'x' * (1 << 20))",
      libc_call("libc.shmget(0, 1 << 30, 0o1600)"),
      libc_call("libc.msgget(0, 0o1600)"),
  };
  for (const std::string& attempt : attempts) expect_blocked(attempt);
  if (key > 0) syscall(SYS_keyctl, KEYCTL_UNLINK, key, KEY_SPEC_SESSION_KEYRING);
  else std::cout << "[   NOTE   ] no session keyring here (" << std::strerror(errno) << "); the key was not planted\n";
}

// Nothing of a stopped run stays: its first process and everything in its PID namespace end with it,
// whatever the program did about its parent-death signal.
TEST_F(SandboxRun, TheTimeLimitEndsEveryProcessOfTheRun) {
  const auto executable = find_python_executable(settings.path);
  ASSERT_TRUE(executable);
  const auto install = locate_python_install(*executable);
  ASSERT_TRUE(install);
  const std::string marker = "norvu-left-behind-" + std::to_string(getpid());
  SandboxSpec spec;
  spec.init = settings.init;
  spec.mounts = python_mounts(*install);
  spec.command = {install->executable, "-I", "-B", "-X", "utf8", "-", marker};
  spec.time_limit = 1s;
  const SandboxOutcome outcome = run_in_sandbox(spec,
      "import ctypes\nlibc = ctypes.CDLL(None, use_errno=True)\n"
      "libc.prctl(1, 0, 0, 0, 0)\n"  // PR_SET_PDEATHSIG 0
      "libc.ptrace(16, 1, 0, 0)\n"
      "print('looping', flush=True)\nwhile True:\n    pass\n");
  EXPECT_EQ(outcome.ending, SandboxOutcome::Ending::TimedOut) << outcome.output;
  EXPECT_EQ(outcome.output, "looping\n");
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    EXPECT_EQ(args.find(marker), std::string::npos) << "still running: " << entry.path() << " " << args;
  }
}

TEST_F(SandboxRun, LinksPlantedInTheRunFolderDoNotLeadTheCleanUpOut) {
  TempFolder outside;
  write_file(outside / "sentinel", "keep me");
  const TestResult result = run(
      "import os\n"
      "os.symlink('" + outside / "sentinel" + "', 'to-file')\n"
      "os.symlink('" + outside.path() + "', 'to-folder')\n"
      "os.makedirs('shut/inner')\n"
      "open('shut/inner/f', 'w').write('x')\n"
      "os.chmod('shut/inner', 0)\n"
      "os.chmod('shut', 0)\n"
      "print(os.getcwd(), os.environ['HOME'], os.environ['TMPDIR'], [n for n in os.environ if 'PATH' in n])\n");
  EXPECT_EQ(result.kind, TestKind::Passed) << result.output;
  EXPECT_EQ(result.output, "/tmp /tmp /tmp []\n");
  EXPECT_EQ(read_file(outside / "sentinel"), "keep me");
}

TEST_F(SandboxRun, RunsGetTheirOwnFoldersAndNames) {
  const std::string probe = "import os\nopen('mine', 'x').write('1')\nprint(sorted(os.listdir('.')))\n";
  EXPECT_EQ(run(probe).output, "['mine']\n");
  EXPECT_EQ(run(probe).output, "['mine']\n");
  EXPECT_EQ(settings.counter->load(), 3u);
}

TEST_F(SandboxRun, MissingPiecesAnswerUnavailable) {
  RunSettings no_python = settings;
  no_python.path = runtime / "nowhere";
  EXPECT_EQ(run_isolated_python_tests("print(1)", no_python), unavailable_result(kPythonMissing));
  EXPECT_EQ(settings.counter->load(), 1u);  // no run folder was named

  RunSettings no_init = settings;
  no_init.init = runtime / "no-init";
  EXPECT_EQ(run_isolated_python_tests("print(1)", no_init), unavailable_result(kSandboxFailed));
  RunSettings no_bwrap = settings;
  no_bwrap.bwrap = runtime / "no-bwrap";
  EXPECT_EQ(run_isolated_python_tests("print(1)", no_bwrap), unavailable_result(kSandboxFailed));
}

}  // namespace
}  // namespace norvu
