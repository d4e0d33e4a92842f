#pragma once
#include <expected>
#include <string>

namespace norvu {

// Builds the sandbox's seccomp program (classic BPF, as the kernel loads it) into a memory
// file and answers its descriptor (close-on-exec), positioned at the start. The program refuses fork,
// vfork and every clone that does not make a thread (EPERM), answers clone3 with ENOSYS so that the C
// library makes threads with clone, and ends with SIGSYS a process whose exit code does not fit 0..255.
// It also refuses (EPERM) tracing and reading or writing another process's memory, the kernel keyrings,
// and the kinds of memory that no size limit counts (memory files, System V shared memory and message
// queues).
std::expected<int, std::string> build_process_filter();

}  // namespace norvu
