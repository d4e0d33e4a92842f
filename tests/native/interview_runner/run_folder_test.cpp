/*
 * Covers the life of a run folder: its name carries the owner's process id, RunFolder creates it
 * and removes it on destruction, and remove_stale_test_sandboxes_in clears folders whose owner has
 * ended. Removal runs on content a test program may have shaped, so links, shut folders, a pipe
 * and very deep nesting are planted, with sentinel files outside to show that nothing beyond the
 * folder is touched. The fixtures change file modes and the working directory of the whole
 * process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "interview_runner/run_folder.h"
#include "interview_runner/sandbox_cleanup.h"
#include "temp_folder.h"

namespace norvu {
namespace {

namespace fs = std::filesystem;

TEST(RunFolderName, IsWrittenAndReadBack) {
  EXPECT_EQ(run_folder_name(4242, 1700000000, 1), "norvu.test.4242.1700000000.1");
  // The largest 32-bit owner and 64-bit last number survive the round trip without being cut.
  EXPECT_EQ(run_folder_owner(run_folder_name(4294967295u, 0, 18446744073709551615ull)), 4294967295u);
}

TEST(RunFolderName, OwnerIsReadOnlyFromExactNames) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> owner;
  };
  // 0 is a real answer, distinct from nullopt. 4294967296 is 2^32 and must not wrap to 0, because
  // a wrong owner could get the folder of a running process deleted. Signs are refused as well,
  // though common number parsers accept them.
  const Case cases[] = {
      {"norvu.test.12.1700000000.3", 12},
      {"norvu.test.0007.0.0", 7},
      {"norvu.test.0.1.1", 0},
      {"norvu.test.4294967295.1.1", 4294967295u},
      {"norvu.test.4294967296.1.1", std::nullopt},
      {"norvu.test.99999999999999999999999.1.1", std::nullopt},
      {"norvu.test.12.1700000000", std::nullopt},
      {"norvu.test.12.1.2.3", std::nullopt},
      {"norvu.test.12..3", std::nullopt},
      {"norvu.test..1.3", std::nullopt},
      {"norvu.test.12.1.", std::nullopt},
      {"norvu.test.+12.1.3", std::nullopt},
      {"norvu.test.-12.1.3", std::nullopt},
      {"norvu.test.1a.1.3", std::nullopt},
      {"norvu.test.12.1.3 ", std::nullopt},
      {"NORVU.TEST.12.1.3", std::nullopt},
      {"norvu.tests.12.1.3", std::nullopt},
      {"other.test.12.1.3", std::nullopt},
      {"norvu.test.", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(run_folder_owner(c.name), c.owner) << c.name;
}

// What a test process may leave in its folder: a link towards a file outside and one towards a folder
// outside, a folder it shut, a pipe, and a chain of `depth` folders.
void fill_like_a_hostile_test(const std::string& run, const std::string& sentinel_file, const std::string& sentinel_dir,
                              int depth) {
  fs::create_symlink(sentinel_file, run + "/to-file");
  fs::create_symlink(sentinel_dir, run + "/to-folder");
  fs::create_directories(run + "/shut/inner");
  write_file(run + "/shut/inner/data", "x");
  // The inner folder is shut first: once the outer one has mode 0, an ordinary user can no longer
  // reach anything through it.
  chmod((run + "/shut/inner").c_str(), 0);
  chmod((run + "/shut").c_str(), 0);
  // Opening a pipe for reading blocks until a writer appears, so a removal that simply opened each
  // entry would hang here.
  mkfifo((run + "/pipe").c_str(), 0600);
  std::string deep = run + "/d";
  fs::create_directory(deep);
  // Goes down one level at a time with relative names, because the full path may grow too long for
  // a system call. A failed ASSERT returns from this helper, not from the calling test.
  ASSERT_EQ(chdir(deep.c_str()), 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdir("d", 0700), 0);
    ASSERT_EQ(chdir("d"), 0);
  }
  write_file("bottom", "x");
  // Leaves the tree before it is removed. The working directory belongs to the whole process, so
  // later relative paths start at the root.
  ASSERT_EQ(chdir("/"), 0);
}

TEST(RemoveTree, RemovesEverythingWithoutFollowingLinks) {
  TempFolder root;
  const std::string outside = root / "outside";
  fs::create_directories(outside + "/kept");
  write_file(outside + "/sentinel", "keep me");
  const std::string runtime = root / "runtime";
  fs::create_directory(runtime);
  const std::string run = runtime + "/norvu.test.1.2.3";
  fs::create_directory(run);
  // Deeper than a path may be written, so only descriptor-relative steps reach the bottom.
  fill_like_a_hostile_test(run, outside + "/sentinel", outside + "/kept", 2500);

  EXPECT_TRUE(remove_tree(runtime, "norvu.test.1.2.3"));
  // symlink_status looks at the entry itself, so a leftover link would be noticed even if its
  // target were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(run)));
  EXPECT_EQ(read_file(outside + "/sentinel"), "keep me");
  EXPECT_TRUE(fs::is_directory(outside + "/kept"));
}

TEST(RemoveTree, ALinkInPlaceOfTheFolderIsRemovedNotItsTarget) {
  TempFolder root;
  fs::create_directory(root / "target");
  write_file(root / "target/sentinel", "keep me");
  fs::create_symlink(root / "target", root / "norvu.test.1.2.3");
  EXPECT_TRUE(remove_tree(root.path(), "norvu.test.1.2.3"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "norvu.test.1.2.3")));
  EXPECT_EQ(read_file(root / "target/sentinel"), "keep me");
}

TEST(RunFolder, IsNewForEachRunAndGoesWithIt) {
  TempFolder runtime;
  {
    auto folder = RunFolder::create(runtime.path(), "norvu.test.1.2.3");
    ASSERT_TRUE(folder) << folder.error();
    write_file(folder->path() + "/left", "x");
    // A name already in use is refused rather than shared, so two runs cannot write into the same
    // folder.
    EXPECT_FALSE(RunFolder::create(runtime.path(), "norvu.test.1.2.3"));
  }
  // The block has ended, so the RunFolder's destructor has removed the folder together with the
  // file in it.
  EXPECT_TRUE(fs::is_empty(runtime.path()));
}

TEST(RunFolder, RuntimeFolderMustBeThisUsersAlone) {
  TempFolder root;
  EXPECT_TRUE(ensure_private_folder(root / "made"));
  EXPECT_EQ(fs::status(root / "made").permissions() & fs::perms::all, fs::perms::owner_all);
  // A folder that already exists with the right mode is accepted, so the call can be repeated.
  EXPECT_TRUE(ensure_private_folder(root / "made"));
  fs::create_directory(root / "open");
  // chmod sets the exact mode whatever the umask is; access for others is enough for a refusal.
  chmod((root / "open").c_str(), 0755);
  EXPECT_FALSE(ensure_private_folder(root / "open"));
  fs::create_symlink(root / "made", root / "link");
  // The link leads to a folder that was accepted above, so it is refused for being a link.
  EXPECT_FALSE(ensure_private_folder(root / "link"));
}

// Gives the id of a process that has ended. waitpid reaps the child, since a zombie would still
// count as existing, and _exit keeps the child from running the test program's exit handlers or
// flushing its copied buffers.
pid_t finished_process() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST(SandboxCleanup, RemovesOnlyFoldersOfEndedProcesses) {
  TempFolder root;
  const std::string runtime = root / "runtime";
  fs::create_directory(runtime);
  write_file(root / "sentinel", "keep me");
  const std::string dead = std::to_string(finished_process());
  const std::string own = std::to_string(getpid());

  const std::string stale = runtime + "/norvu.test." + dead + ".1.1";
  fs::create_directory(stale);
  // The folder link points at `root`, which contains the runtime folder itself, so following it
  // would delete the sentinel too.
  fill_like_a_hostile_test(stale, root / "sentinel", root.path(), 3);
  // kill() treats pid 0 as the caller's own process group, and 4294967295 turned into a pid_t is
  // -1, meaning every process it may signal. A bare kill(pid, 0) probe would therefore take both
  // owners for running.
  fs::create_directory(runtime + "/norvu.test.0.1.2");                  // no process has pid 0
  fs::create_directory(runtime + "/norvu.test.4294967295.1.1");         // nor one above 2^31
  fs::create_symlink(root.path(), runtime + "/norvu.test." + dead + ".1.3");  // a link: removed, not followed
  const std::vector<std::string> kept = {
      "norvu.test." + own + ".1.1",         // this process
      "norvu.test.1.1.1",                   // init is always running
      "norvu.test." + dead + ".1",          // not a run folder's name
      "NORVU.TEST." + dead + ".1.1",
      "other",
  };
  for (const std::string& name : kept) fs::create_directory(runtime + "/" + name);

  remove_stale_test_sandboxes_in(runtime);

  // Directory order is unspecified, so both lists are sorted before the comparison. Equality shows
  // both that the stale entries went and that the others stayed.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(runtime)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(read_file(root / "sentinel"), "keep me");
  remove_stale_test_sandboxes_in(root / "missing");  // nothing to walk: no harm
}

}  // namespace
}  // namespace norvu
