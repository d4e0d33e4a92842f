#include "platform/process_filter.h"

#include <errno.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace norvu {

namespace {

struct FilterRelease {
  void operator()(void* ctx) const { seccomp_release(ctx); }
};

std::string failure(const char* step, int rc) {
  return std::string("process filter: ") + step + ": " + std::strerror(-rc);
}

}  // namespace

std::expected<int, std::string> build_process_filter() {
  std::unique_ptr<void, FilterRelease> ctx(seccomp_init(SCMP_ACT_ALLOW));
  if (!ctx) return std::unexpected("process filter: seccomp_init failed");
  struct Rule {
    const char* what;
    std::uint32_t action;
    int syscall;
    unsigned count;
    scmp_arg_cmp arg;
  };
  const Rule rules[] = {
      {"fork", SCMP_ACT_ERRNO(EPERM), SCMP_SYS(fork), 0, {}},
      {"vfork", SCMP_ACT_ERRNO(EPERM), SCMP_SYS(vfork), 0, {}},
      {"clone", SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)},
      // clone3 passes its flags in memory, out of the filter's reach.
      {"clone3", SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0, {}},
      // A wait status keeps only the low 8 bits: exit(256) would read as success.
      {"exit_group", SCMP_ACT_KILL_PROCESS, SCMP_SYS(exit_group), 1, SCMP_A0(SCMP_CMP_GT, 255)},
      {"exit", SCMP_ACT_KILL_PROCESS, SCMP_SYS(exit), 1, SCMP_A0(SCMP_CMP_GT, 255)},
      // No process of a run may look into or steer another (the first process above all, which set the
      // sandbox up and could otherwise be made to fork or to outlive the run).
      {"ptrace", SCMP_ACT_ERRNO(EPERM), SCMP_SYS(ptrace), 0, {}},
      {"process_vm_readv", SCMP_ACT_ERRNO(EPERM), SCMP_SYS(process_vm_readv), 0, {}},
      {"process_vm_writev", SCMP_ACT_ERRNO(EPERM), SCMP_SYS(process_vm_writev), 0, {}},
      // The kernel keyrings are not namespaced: they could hand the user's keys to a run.
      {"keyctl", SCMP_ACT_ERRNO(EPERM), SCMP_SYS(keyctl), 0, {}},
      {"add_key", SCMP_ACT_ERRNO(EPERM), SCMP_SYS(add_key), 0, {}},
      {"request_key", SCMP_ACT_ERRNO(EPERM), SCMP_SYS(request_key), 0, {}},
      // Memory that no file system size and no address-space limit counts: memory files and System V
      // shared memory and message queues would let a run hold far beyond its cap.
      {"memfd_create", SCMP_ACT_ERRNO(EPERM), SCMP_SYS(memfd_create), 0, {}},
      {"memfd_secret", SCMP_ACT_ERRNO(EPERM), SCMP_SYS(memfd_secret), 0, {}},
      {"shmget", SCMP_ACT_ERRNO(EPERM), SCMP_SYS(shmget), 0, {}},
      {"msgget", SCMP_ACT_ERRNO(EPERM), SCMP_SYS(msgget), 0, {}},
  };
  for (const Rule& rule : rules) {
    const int rc = rule.count == 0 ? seccomp_rule_add(ctx.get(), rule.action, rule.syscall, 0)
                                   : seccomp_rule_add(ctx.get(), rule.action, rule.syscall, 1, rule.arg);
    if (rc < 0) return std::unexpected(failure(rule.what, rc));
  }
  const int fd = memfd_create("norvu-process-filter", MFD_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string("process filter: memfd_create: ") + std::strerror(errno));
  if (const int rc = seccomp_export_bpf(ctx.get(), fd); rc < 0) {
    close(fd);
    return std::unexpected(failure("export", rc));
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return std::unexpected(std::string("process filter: lseek: ") + std::strerror(errno));
  }
  return fd;
}

}  // namespace norvu
