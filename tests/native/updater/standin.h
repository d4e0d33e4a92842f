/*
 * Starts a Node server as a child process and reads its two addresses from the JSON file it is
 * told to write. The child's standard input is a pipe whose write end this object keeps, and
 * closing that end is what stops the child. The ready file must not exist beforehand, or the wait
 * for it ends at once with old contents.
 */
#pragma once
// A private stand-in server for this suite, so that scripted answers never meet another suite's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "text/json.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace norvu::testing {

class PrivateStandin {
 public:
  // Empty urls when it could not start.
  explicit PrivateStandin(const std::filesystem::path& ready_file) {
    const std::string server = std::string(NORVU_TEST_SOURCE_DIR) + "/tests/standin/server.mjs";
    int fds[2];
    // Close-on-exec keeps the write end out of child processes; a copy held there would keep the
    // pipe open after the destructor closes this one.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    std::string node = "node", ready = ready_file.string();
    std::string flag_ready = "--ready-file", flag_exit = "--exit-with-stdin";
    char* argv[] = {node.data(), const_cast<char*>(server.c_str()), flag_ready.data(), ready.data(), flag_exit.data(),
                    nullptr};
    const int rc = ::posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    // Stored before `rc` is looked at, so that the destructor closes it after a failed start too.
    stdin_ = fds[1];
    if (rc != 0) return;
    // Waits at most 200 times 50 ms, 10 seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(ready_file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(ready_file);
    // With exceptions off, a missing or malformed file gives a discarded value and both urls stay
    // empty.
    auto info = Json::parse(in, nullptr, false);
    if (info.is_discarded()) return;
    http_url = info.value("httpUrl", "");
    control_url = info.value("controlUrl", "");
  }
  // Close first, then wait: the other way round the wait would block on a server still waiting for
  // its input to end.
  ~PrivateStandin() {
    if (stdin_ >= 0) ::close(stdin_);  // --exit-with-stdin: it ends when this closes
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  std::string http_url, control_url;

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
};

}  // namespace norvu::testing
