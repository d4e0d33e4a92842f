#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "files/data_folder.h"
#include "files/data_tree.h"
#include "files/file_store.h"

namespace norvu::testing {
namespace {

using namespace std::chrono_literals;
using FileAttacks = DataFolderTest;

// A loop swaps calls/x between a real folder and a link to a folder outside, as fast as it can, while
// the commands read and write through calls/x: not one of them may reach the outside folder.
TEST_F(FileAttacks, AFolderSwappedForALinkNeverLeadsOutside) {
  const fs::path outside = root / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "call.json") << "outside";
  put("calls/x/call.json", "inside");
  fs::create_directory_symlink(outside, data / "calls" / "swap");
  const fs::path calls = data / "calls";

  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    while (!stop) ::renameat2(AT_FDCWD, (calls / "x").c_str(), AT_FDCWD, (calls / "swap").c_str(), RENAME_EXCHANGE);
  });
  int reads = 0, escapes = 0, swapped_in = 0;
  // A walker kept over many look-ups (as a batch of reads keeps one) holds folders open between them.
  DataWalker walker(data);
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < until) {
    auto text = read_text(data, "calls/x/call.json");
    ++reads;
    if (text && *text && **text == "outside") ++escapes;
    for (const auto& walked : {read_text(walker, "calls/x/call.json"), read_text(walker, "calls/swap/call.json")})
      if (walked && *walked && **walked == "outside") ++escapes;
    if (!text) ++swapped_in;  // refused: a link stood there at that moment
    (void)write_file_atomically(data, "calls/x/new.json", "written");
    (void)move_path(data, "calls/x/new.json", "calls/x/moved.json");
    (void)stat_data_path(data, "calls/x/call.json");
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(escapes, 0) << "of " << reads << " reads";
  EXPECT_GT(swapped_in, 0) << "the swap never met a command: the race was not run";
  EXPECT_FALSE(fs::exists(outside / "new.json"));
  EXPECT_FALSE(fs::exists(outside / "moved.json"));
  EXPECT_FALSE(fs::exists(outside / "new.norvu-tmp"));
  EXPECT_EQ(read_file(outside / "call.json"), "outside");
}

// What stands in the data folder in place of a file: the answer comes at once, and nothing is followed.
TEST_F(FileAttacks, FifosDevicesAndProcLinksAreRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((data / "pipe.json").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((data / "staged.norvu-tmp").c_str(), 0600), 0);
  fs::create_directory_symlink("/proc/self/root", data / "root");
  fs::create_symlink("/proc/self/fd/0", data / "stdin.json");
  fs::create_directory_symlink("/proc/self/cwd", data / "cwd");
  const bool has_null_device = ::mknod((data / "null.json").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"read_text", {{"path", "pipe.json"}}, "not a regular file: pipe.json"},
      {"list_dir", {{"path", "pipe.json"}}, "Not a directory (os error 20)"},
      // The write's temporary file would be a FIFO without a reader: refused, never waited on.
      {"write_text", {{"path", "staged.json"}, {"text", "x"}}, "No such device or address (os error 6)"},
      {"read_text", {{"path", "root/etc/hostname"}}, "path not allowed: root/etc/hostname"},
      {"write_text", {{"path", "root/tmp/norvu-escape"}, {"text", "x"}}, "path not allowed: root/tmp/norvu-escape"},
      {"read_text", {{"path", "stdin.json"}}, "path not allowed: stdin.json"},
      {"list_dir", {{"path", "cwd"}}, "path not allowed: cwd"},
      {"write_text", {{"path", "stdin.json"}, {"text", "x"}}, "path not allowed: stdin.json"},
      {"read_text", {{"path", "null.json"}}, has_null_device ? "not a regular file: null.json" : nullptr},
  };
  for (const Case& c : cases) {
    if (c.error == nullptr) continue;  // no device could be made here (a user without the right)
    auto answer = std::async(std::launch::async, [&] { return call(c.command, c.args); });
    if (answer.wait_for(5s) != std::future_status::ready) {
      // Let the stuck call go before failing, so that the test itself ends.
      ::close(::open((data / "pipe.json").c_str(), O_RDWR | O_NONBLOCK));
      FAIL() << c.command << " " << c.args.dump() << " blocked";
    }
    const CommandResult result = answer.get();
    ASSERT_FALSE(result.has_value()) << c.command << " " << c.args.dump() << " answered " << result->dump();
    EXPECT_EQ(result.error(), c.error) << c.command << " " << c.args.dump();
  }
  EXPECT_FALSE(fs::exists("/tmp/norvu-escape"));
  EXPECT_EQ(value("file_stats", {{"paths", {"pipe.json", "root", "stdin.json"}}}), Json::parse("[null,null,null]"));
}

// Runs `body` in a child process with a private mount namespace; the child's exit code is its verdict
// (0 passed, 77 skipped, anything else failed) and what it printed tells why.
void in_private_mounts(const std::function<int()>& body) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    const bool root_user = ::geteuid() == 0;
    if (::unshare(root_user ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      std::printf("no private mount namespace for this user: %s\n", std::strerror(errno));
      std::fflush(stdout);
      ::_exit(77);
    }
    // Keep the mount to ourselves.
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    const int verdict = body();
    std::fflush(stdout);
    ::_exit(verdict);
  }
  ::close(out[1]);
  std::string said;
  char block[512];
  for (ssize_t n; (n = ::read(out[0], block, sizeof block)) > 0;) said.append(block, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << said;
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << said;
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
}

// A write that runs out of space takes its temporary file with it: the target keeps its old content, the
// answer is the system's, and the next small save of another file still fits.
TEST_F(FileAttacks, AWriteOntoAFullDiskLeavesTheDiskAsItWas) {
  in_private_mounts([&]() -> int {
    if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=1536k") != 0) {
      std::printf("cannot mount a small tmpfs: %s\n", std::strerror(errno));
      return 77;
    }
    int failures = 0;
    const auto check = [&](bool ok, const std::string& what) {
      if (!ok) {
        std::printf("%s\n", what.c_str());
        ++failures;
      }
    };
    check(write_file_atomically(data, "calls/a/call.json", "old").has_value(), "the first save failed");
    check(write_file_atomically(data, "filler.bin", std::string(700 * 1024, 'f')).has_value(), "the filler failed");
    const auto full = write_file_atomically(data, "calls/a/call.json", std::string(1024 * 1024, 'n'));
    check(!full.has_value() && full.error() == "No space left on device (os error 28)",
          "the big save answered: " + (full ? std::string("success") : full.error()));
    check(!fs::exists(data / "calls/a/call.norvu-tmp"), "the temporary file stayed");
    check(read_file(data / "calls/a/call.json") == "old", "the target lost its old content");
    const auto small = write_file_atomically(data, "calls/b/call.json", std::string(200 * 1024, 's'));
    check(small.has_value(), "the next small save failed: " + (small ? std::string() : small.error()));
    return failures == 0 ? 0 : 1;
  });
}

}  // namespace
}  // namespace norvu::testing
