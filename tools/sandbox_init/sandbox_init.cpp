// norvu-sandbox-init: the first process inside a test sandbox.
//
//   norvu-sandbox-init <address-space-bytes> <program> [arguments...]
//
// fd 3 holds a compiled seccomp filter (an array of struct sock_filter) and fd 4 is where the program's
// fate is written, once: "status <wait status>\n" or "error <errno>\n" when it could not be started.
//
// bubblewrap reports its child in the shell's encoding (128+N for a signal), which cannot tell a crash
// from an exit code; this process is the program's real parent, so it reports the wait status itself.
// It sets the limits and the filter in the child only: the filter refuses new processes, and this
// process must make exactly one.
#include <errno.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

constexpr int kFilterFd = 3;
constexpr int kStatusFd = 4;

void report(const char* kind, long value) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%s %ld\n", kind, value);
  if (n > 0) (void)!write(kStatusFd, line, static_cast<size_t>(n));
}

std::vector<sock_filter> read_filter() {
  std::vector<char> bytes;
  char block[4096];
  for (;;) {
    const ssize_t n = read(kFilterFd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), block, block + n);
  }
  close(kFilterFd);
  std::vector<sock_filter> program(bytes.size() / sizeof(sock_filter));
  if (!program.empty()) std::memcpy(program.data(), bytes.data(), program.size() * sizeof(sock_filter));
  return program;
}

[[noreturn]] void start_program(char** argv, rlim_t address_space, std::vector<sock_filter>& filter, int error_fd) {
  const rlimit memory{address_space, address_space};
  const rlimit no_core{0, 0};
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  int failed = 0;
  if (setrlimit(RLIMIT_AS, &memory) != 0 || setrlimit(RLIMIT_CORE, &no_core) != 0 ||
      prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0) {
    failed = errno;
  } else {
    // Only the three standard streams reach the program.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(argv[0], argv, environ);
    failed = errno;
  }
  (void)!write(error_fd, &failed, sizeof failed);
  _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  char* end = nullptr;
  const unsigned long long address_space = std::strtoull(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') return 2;
  std::vector<sock_filter> filter = read_filter();
  if (filter.empty()) {
    report("error", EINVAL);
    return 1;
  }

  int error_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) != 0) {
    report("error", errno);
    return 1;
  }
  const pid_t child = fork();
  if (child < 0) {
    report("error", errno);
    return 1;
  }
  if (child == 0) {
    close(error_pipe[0]);
    start_program(argv + 2, static_cast<rlim_t>(address_space), filter, error_pipe[1]);
  }
  close(error_pipe[1]);
  int exec_error = 0;
  ssize_t got;
  do got = read(error_pipe[0], &exec_error, sizeof exec_error);
  while (got < 0 && errno == EINTR);
  close(error_pipe[0]);

  // As the namespace's first process this also reaps anything orphaned; only the program's end counts.
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(-1, &status, 0);
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) {
      report("error", errno);
      return 1;
    }
    if (ended != child) continue;
    if (got == static_cast<ssize_t>(sizeof exec_error)) report("error", exec_error);
    else report("status", status);
    return 0;
  }
}
