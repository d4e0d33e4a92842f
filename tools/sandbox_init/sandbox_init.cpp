// norvu-sandbox-init: the first process inside a test sandbox.
//
//   norvu-sandbox-init <address-space-bytes> <file-size-bytes> <program> [arguments...]
//
// fd 3 holds a compiled seccomp filter (an array of struct sock_filter) and fd 4 is where the program's
// fate is written, once: "status <wait status>\n" or "error <errno>\n" when it could not be started.
//
// bubblewrap reports its child in the shell's encoding (128+N for a signal), which cannot tell a crash
// from an exit code; this process is the program's real parent, so it reports the wait status itself.
// Before anything else it makes itself untraceable and leaves the caller's session keyring for an
// empty one; once it has made the program's process (the filter refuses new processes, and it must make
// exactly one) it takes the same limits and the same filter as the program, so that nothing of the run is
// left unfiltered.
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/filter.h>
#include <linux/keyctl.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

struct Limits {
  rlim_t address_space;
  rlim_t file_size;
};

// The limits and the filter every process of the run carries; errno on failure.
int confine(const Limits& limits, std::vector<sock_filter>& filter) {
  const rlimit memory{limits.address_space, limits.address_space};
  const rlimit files{limits.file_size, limits.file_size};
  const rlimit no_core{0, 0};
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  if (setrlimit(RLIMIT_AS, &memory) != 0 || setrlimit(RLIMIT_FSIZE, &files) != 0 ||
      setrlimit(RLIMIT_CORE, &no_core) != 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0)
    return errno;
  return 0;
}

[[noreturn]] void start_program(char** argv, const Limits& limits, std::vector<sock_filter>& filter, int error_fd) {
  int failed = confine(limits, filter);
  if (failed == 0) {
    // Only the three standard streams reach the program.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(argv[0], argv, environ);
    failed = errno;
  }
  (void)!write(error_fd, &failed, sizeof failed);
  _exit(127);
}

bool read_size(const char* text, rlim_t& size) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0) return false;
  size = static_cast<rlim_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  Limits limits{};
  if (!read_size(argv[1], limits.address_space) || !read_size(argv[2], limits.file_size)) return 2;
  // Not traceable, and no /proc/1/mem, for anything the run starts; the program's own process becomes
  // dumpable again at its exec, but the filter refuses it every tracing call.
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    report("error", errno);
    return 1;
  }
  // A kernel without keyrings has none to hand over.
  if (syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0 && errno != ENOSYS) {
    report("error", errno);
    return 1;
  }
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
    start_program(argv + 3, limits, filter, error_pipe[1]);
  }
  close(error_pipe[1]);
  if (const int failed = confine(limits, filter); failed != 0) {
    kill(child, SIGKILL);
    report("error", failed);
    return 1;
  }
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
