#include "platform/sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include "platform/process_filter.h"

namespace norvu {

namespace {

using Clock = std::chrono::steady_clock;

// Where norvu-sandbox-init is found inside the sandbox (the root is a fresh tmpfs).
constexpr const char* kInitInside = "/.norvu-sandbox-init";
// The descriptors norvu-sandbox-init expects besides the standard streams.
constexpr int kFilterFd = 3;
constexpr int kStatusFd = 4;
// Where bubblewrap writes what it knows of the sandbox, the first process's pid among it.
constexpr int kInfoFd = 5;
// Descriptors handed to the spawn are kept above these numbers, so that placing one never overwrites
// another that is still to be placed.
constexpr int kFirstFreeFd = 6;
constexpr int kReadBlock = 4096;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

Fd lifted(int fd) {
  if (fd < 0 || fd >= kFirstFreeFd) return Fd(fd);
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, kFirstFreeFd);
  ::close(fd);
  return Fd(high);
}

struct Pipe {
  Fd read, write;
};

std::optional<Pipe> make_pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  Pipe pipe{lifted(ends[0]), lifted(ends[1])};
  if (!pipe.read || !pipe.write) return std::nullopt;
  return pipe;
}

// Poll one descriptor together with the cancel event; false when cancelled or the poll fails.
bool wait_ready(int fd, short events, int cancel_fd, int timeout_ms = -1) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {cancel_fd, POLLIN, 0}};
    const int rc = poll(fds, 2, timeout_ms);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0 || (fds[1].revents & POLLIN)) return false;
    return true;
  }
}

// Body of the writer thread. A program that stops reading (it ended, or closed its input) turns the
// write into EPIPE; the SIGPIPE that comes with it is kept blocked on this thread and taken back, so it
// never reaches the process.
void feed_input(Fd fd, int cancel_fd, std::string input) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::size_t done = 0;
  while (done < input.size()) {
    const ssize_t n = ::write(fd.get(), input.data() + done, input.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!wait_ready(fd.get(), POLLOUT, cancel_fd)) break;
    } else {
      if (errno == EPIPE) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
        }
      }
      break;
    }
  }
}

// Body of the reader thread: keeps the first `cap` bytes and goes on reading, so that the program is
// never held up by a full pipe.
std::string drain_output(Fd fd, int cancel_fd, std::size_t cap) {
  std::string kept;
  char block[kReadBlock];
  for (;;) {
    if (!wait_ready(fd.get(), POLLIN, cancel_fd)) break;
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::size_t room = cap - kept.size();
    kept.append(block, std::min(room, static_cast<std::size_t>(n)));
  }
  return kept;
}

// What norvu-sandbox-init or bubblewrap wrote, read until the pipe closes, the deadline passes or the
// text holds `last`.
std::string read_status(int fd, Clock::time_point deadline, char last = '\0') {
  std::string text;
  char block[256];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd pfd{fd, POLLIN, 0};
    const int rc = poll(&pfd, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) break;
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() > 1024) break;
    text.append(block, static_cast<std::size_t>(n));
    if (last != '\0' && text.find(last) != std::string::npos) break;
  }
  return text;
}

void add_system_folders(std::vector<std::string>& args) {
  args.insert(args.end(), {"--ro-bind", "/usr", "/usr"});
  // On a merged /usr these are links into it; elsewhere they are folders of their own.
  for (const char* name : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
    struct stat info;
    if (lstat(name, &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      char target[4096];
      const ssize_t n = readlink(name, target, sizeof target - 1);
      if (n <= 0) continue;
      args.insert(args.end(), {"--symlink", std::string(target, static_cast<std::size_t>(n)), name});
    } else if (S_ISDIR(info.st_mode)) {
      args.insert(args.end(), {"--ro-bind", name, name});
    }
  }
  if (access("/etc/ld.so.cache", R_OK) == 0) args.insert(args.end(), {"--ro-bind", "/etc/ld.so.cache", "/etc/ld.so.cache"});
}

std::vector<std::string> bwrap_arguments(const SandboxSpec& spec) {
  std::vector<std::string> args = {
      spec.bwrap, "--unshare-all", "--unshare-user", "--disable-userns", "--die-with-parent", "--new-session",
      "--cap-drop", "ALL", "--uid", "65534", "--gid", "65534", "--hostname", "sandbox", "--clearenv"};
  for (const auto& [name, value] : spec.environment) args.insert(args.end(), {"--setenv", name, value});
  add_system_folders(args);
  args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev", "--remount-ro", "/dev"});
  for (const SandboxMount& mount : spec.mounts) {
    switch (mount.kind) {
      case SandboxMount::Kind::ReadOnly: args.insert(args.end(), {"--ro-bind", mount.source, mount.target}); break;
      case SandboxMount::Kind::Writable: args.insert(args.end(), {"--bind", mount.source, mount.target}); break;
      case SandboxMount::Kind::Empty:
        args.insert(args.end(), {"--tmpfs", mount.target, "--remount-ro", mount.target});
        break;
      case SandboxMount::Kind::Scratch:
        args.insert(args.end(), {"--perms", "0700", "--size", std::to_string(mount.size), "--tmpfs", mount.target});
        break;
    }
  }
  args.insert(args.end(), {"--ro-bind", spec.init, kInitInside, "--chdir", spec.work_dir, "--remount-ro", "/",
                           "--info-fd", std::to_string(kInfoFd), "--as-pid-1", "--", kInitInside,
                           std::to_string(spec.address_space), std::to_string(spec.file_size)});
  args.insert(args.end(), spec.command.begin(), spec.command.end());
  return args;
}

// The spawned bubblewrap; killed and reaped on every way out that has not reaped it.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      reap();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  void reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

// Waits for the child to end; false when the limit passed first.
bool wait_for_end(const Fd& pidfd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{pidfd.get(), POLLIN, 0};
    const int rc = poll(&pfd, 1, static_cast<int>(left));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return false;
    if (rc > 0) return true;
  }
}

// The sandbox's first process, named by bubblewrap on its info descriptor ({"child-pid": N, ...}), as a
// pidfd. Ending it ends its PID namespace, every process of the run with it, whatever they did to their
// parent-death signal. Checked to be bubblewrap's own child, so that a pid reused since is never taken.
Fd namespace_init(int info_fd, pid_t bwrap, Clock::time_point deadline) {
  const std::string info = read_status(info_fd, deadline, '}');
  const auto key = info.find("\"child-pid\"");
  if (key == std::string::npos) return Fd();
  const auto colon = info.find(':', key);
  long pid = 0;
  if (colon == std::string::npos || std::sscanf(info.c_str() + colon + 1, " %ld", &pid) != 1 || pid <= 0)
    return Fd();
  Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
  if (!pidfd) return Fd();
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/status", pid);
  Fd status(::open(path, O_RDONLY | O_CLOEXEC));
  if (!status) return Fd();
  char text[4096];
  const ssize_t n = ::read(status.get(), text, sizeof text - 1);
  if (n <= 0) return Fd();
  text[n] = '\0';
  const char* ppid = std::strstr(text, "\nPPid:");
  long parent = 0;
  if (ppid == nullptr || std::sscanf(ppid + 7, " %ld", &parent) != 1 || parent != bwrap) return Fd();
  return pidfd;
}

// Ends the sandbox's PID namespace and waits (up to `deadline`) until its first process is gone, which
// the kernel lets happen only once every other process of the namespace has gone too.
void end_namespace(const Fd& init, Clock::time_point deadline) {
  if (!init) return;
  syscall(SYS_pidfd_send_signal, init.get(), SIGKILL, nullptr, 0);
  wait_for_end(init, deadline);
}

SandboxOutcome not_started(std::string why) {
  SandboxOutcome outcome;
  outcome.ending = SandboxOutcome::Ending::NotStarted;
  outcome.output = std::move(why);
  return outcome;
}

void classify_status(const std::string& status, SandboxOutcome& outcome) {
  long value = 0;
  if (std::sscanf(status.c_str(), "status %ld", &value) == 1) {
    const int wait_status = static_cast<int>(value);
    if (WIFEXITED(wait_status)) {
      outcome.ending = SandboxOutcome::Ending::Exited;
      outcome.value = WEXITSTATUS(wait_status);
      return;
    }
    if (WIFSIGNALED(wait_status)) {
      outcome.ending = SandboxOutcome::Ending::Signalled;
      outcome.value = WTERMSIG(wait_status);
      return;
    }
  }
  outcome.ending = SandboxOutcome::Ending::NotStarted;
  if (std::sscanf(status.c_str(), "error %ld", &value) == 1)
    outcome.output = "the program could not be started: " + std::string(std::strerror(static_cast<int>(value)));
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attr_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

}  // namespace

int sandbox_refusal_signal() { return SIGSYS; }

SandboxOutcome run_in_sandbox(const SandboxSpec& spec, std::string input) {
  auto filter_fd = build_process_filter();
  if (!filter_fd) return not_started(filter_fd.error());
  Fd filter = lifted(*filter_fd);
  auto in = make_pipe();
  auto out = make_pipe();
  auto status = make_pipe();
  auto info = make_pipe();
  Fd cancel(eventfd(0, EFD_CLOEXEC));
  if (!filter || !in || !out || !status || !info || !cancel)
    return not_started("pipes: " + std::string(std::strerror(errno)));
  // Only our end of the input is non-blocking, so that a stalled program never blocks the writer.
  fcntl(in->write.get(), F_SETFL, fcntl(in->write.get(), F_GETFL) | O_NONBLOCK);

  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), in->read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), STDERR_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), filter.get(), kFilterFd);
  posix_spawn_file_actions_adddup2(actions.get(), status->write.get(), kStatusFd);
  posix_spawn_file_actions_adddup2(actions.get(), info->write.get(), kInfoFd);
  posix_spawn_file_actions_addclosefrom_np(actions.get(), kFirstFreeFd);
  SpawnAttributes attributes;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(attributes.get(), &none);
  posix_spawnattr_setsigdefault(attributes.get(), &all);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::vector<std::string> args = bwrap_arguments(spec);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  char* no_environment[] = {nullptr};

  pid_t pid = 0;
  const auto started = Clock::now();
  if (const int rc = posix_spawn(&pid, spec.bwrap.c_str(), actions.get(), attributes.get(), argv.data(), no_environment);
      rc != 0)
    return not_started("cannot run " + spec.bwrap + ": " + std::strerror(rc));
  Child child(pid);
  in->read.reset();
  out->write.reset();
  status->write.reset();
  info->write.reset();
  filter.reset();
  // glibc 2.36 declares pidfd_open without C linkage; the system call itself is plain.
  Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd) return not_started("pidfd_open: " + std::string(std::strerror(errno)));

  std::packaged_task<std::string()> reader_task(
      [fd = std::move(out->read), cancel_fd = cancel.get(), cap = spec.output_cap]() mutable {
        return drain_output(std::move(fd), cancel_fd, cap);
      });
  std::future<std::string> captured = reader_task.get_future();
  const auto give_up_pipes = [&cancel] {
    const std::uint64_t one = 1;
    (void)!::write(cancel.get(), &one, sizeof one);
  };
  // Both threads end before `cancel` closes: joined below, or on unwinding after the cancel.
  std::jthread writer, reader;
  try {
    writer = std::jthread(feed_input, std::move(in->write), cancel.get(), std::move(input));
    reader = std::jthread(std::move(reader_task));
  } catch (...) {
    give_up_pipes();
    throw;
  }

  const Fd first = namespace_init(info->read.get(), pid, started + spec.time_limit);
  const bool ended = wait_for_end(pidfd, started + spec.time_limit);
  // bubblewrap has ended with the first process, or the limit has passed: nothing of the run may stay.
  end_namespace(first, Clock::now() + spec.kill_grace);
  if (!ended) ::kill(pid, SIGKILL);
  child.reap();
  const auto grace_end = Clock::now() + spec.kill_grace;
  const std::string status_text = ended ? read_status(status->read.get(), grace_end) : std::string();
  if (captured.wait_until(grace_end) != std::future_status::ready) give_up_pipes();
  writer.join();
  reader.join();

  SandboxOutcome outcome;
  outcome.output = captured.get();
  if (!ended) {
    outcome.ending = SandboxOutcome::Ending::TimedOut;
    return outcome;
  }
  classify_status(status_text, outcome);
  return outcome;
}

}  // namespace norvu
