/*
 * Tests how a path given to a command becomes a path under the data folder, and which ones are
 * turned away. Refusals by text alone come first, then links on disk, then one walker reused over
 * many paths and compared with fresh look-ups. The rest covers a data folder that is itself a
 * link, the names of temporary files, the choice of data directory from the environment, and the
 * text for system errors.
 */
#include <unistd.h>

#include "files/data_folder.h"
#include "files/data_tree.h"
#include "files/file_paths.h"
#include "files/file_store.h"

namespace norvu::testing {
namespace {

using PathsTest = DataFolderTest;

TEST_F(PathsTest, RefusesPathsThatLeaveTheDataFolder) {
  // Both kinds of slash separate components, and a drive is refused in a later component too, as
  // in "a/C:/x". "a/../b" is refused although it would stay inside. The last entry gives its
  // length, 3, so that the zero byte stays in the string instead of ending it.
  const std::string refused[] = {
      "../x",       "..",        "a/../b",       "a\\..\\b",     "/x",   "\\x",  "//server/share/x",
      "\\\\server\\share\\x", "\\\\?\\C:\\x", "C:/x",        "C:",  "c:x", "C:\\x",
      "a/C:/x",     "a\\z:",     std::string("a\0b", 3),
  };
  for (const std::string& path : refused) {
    auto resolved = resolve_data_path(data, path);
    // The streamed text is evaluated only when the assertion fails, which is when resolved holds a
    // path to print.
    ASSERT_FALSE(resolved.has_value()) << path << " -> " << resolved->string();
    EXPECT_EQ(resolved.error(), "path not allowed: " + path);
  }
}

TEST_F(PathsTest, JoinsPlainComponents) {
  // Empty and "." components drop out, so "././/" leaves nothing and names the data folder itself.
  // "..a" and "..." are ordinary names: only exactly ".." is a step up.
  const std::pair<std::string, fs::path> cases[] = {
      {"", data},
      {".", data},
      {"././/", data},
      {"./a//b/./c.txt", data / "a" / "b" / "c.txt"},
      {"a\\b", data / "a" / "b"},
      {"calls/x/", data / "calls" / "x"},
      {"ab:c", data / "ab:c"},  // only a letter and a colon make a drive
      {"..a/...", data / "..a" / "..."},
  };
  for (const auto& [path, expected] : cases) {
    auto resolved = resolve_data_path(data, path);
    ASSERT_TRUE(resolved.has_value()) << path << ": " << resolved.error();
    EXPECT_EQ(*resolved, expected) << path;
  }
}

// A link inside the data folder is never passed, wherever it leads: a link that leads inside today can be
// swapped for one that leads outside between two commands.
TEST_F(PathsTest, NeverPassesALink) {
  fs::create_directories(root / "outside");
  fs::create_directories(data / "inside" / "deep");
  fs::create_directory_symlink(root / "outside", data / "out");
  fs::create_symlink("../outside/secret.txt", data / "relative_out");
  // This one stays inside the data folder and must be refused like those that leave it.
  fs::create_directory_symlink("inside", data / "in");
  fs::create_directory_symlink(data / "out", data / "inside" / "chain");  // a link to a link that leaves
  // An exists check follows links and would report nothing here, so a write could take this for a
  // free name.
  fs::create_symlink(root / "missing", data / "dangling");
  std::ofstream(root / "outside" / "secret.txt") << "secret";

  // Covers a link as the last component, as an earlier one, and behind another link, as in
  // "in/chain".
  for (const std::string path : {"out", "out/x.json", "relative_out", "inside/chain/x", "in/chain", "in/deep/x.json",
                                 "dangling"}) {
    auto resolved = resolve_data_path(data, path);
    ASSERT_FALSE(resolved.has_value()) << path;
    EXPECT_EQ(resolved.error(), "path not allowed: " + path);
  }
  // Real folders still resolve, and components that don't exist yet are accepted, since a write
  // may have to create them.
  EXPECT_EQ(resolve_data_path(data, "inside/deep/x.json").value(), data / "inside" / "deep" / "x.json");
  EXPECT_EQ(resolve_data_path(data, "not/there/yet").value(), data / "not" / "there" / "yet");

  // Through the commands: nothing is read or written on the far side of a link, nor the link replaced.
  EXPECT_EQ(failure("read_text", {{"path", "out/secret.txt"}}), "path not allowed: out/secret.txt");
  EXPECT_EQ(failure("read_text", {{"path", "relative_out"}}), "path not allowed: relative_out");
  EXPECT_EQ(failure("write_text", {{"path", "out/new.txt"}, {"text", "x"}}), "path not allowed: out/new.txt");
  EXPECT_EQ(failure("write_text", {{"path", "in/deep/new.txt"}, {"text", "x"}}), "path not allowed: in/deep/new.txt");
  EXPECT_EQ(failure("write_text", {{"path", "dangling"}, {"text", "x"}}), "path not allowed: dangling");
  EXPECT_EQ(failure("list_dir", {{"path", "in"}}), "path not allowed: in");
  EXPECT_EQ(failure("move_path", {{"from", "in/deep"}, {"to", "moved"}}), "path not allowed: in/deep");
  EXPECT_EQ(failure("move_path", {{"from", "inside"}, {"to", "out/inside"}}), "path not allowed: out/inside");
  EXPECT_EQ(failure("trash_path", {{"path", "out/secret.txt"}}), "path not allowed: out/secret.txt");
  EXPECT_FALSE(fs::exists(root / "outside" / "new.txt"));
  EXPECT_FALSE(fs::exists(root / "outside" / "inside"));
  // A write that renamed its file over the target would have replaced the link; one that followed
  // the link would have created root/missing.
  EXPECT_TRUE(fs::is_symlink(data / "dangling"));
  EXPECT_FALSE(fs::exists(root / "missing"));
  // A link itself is an item like any other: it moves and goes to the trash as a link.
  EXPECT_EQ(value("move_path", {{"from", "dangling"}, {"to", "moved-link"}}), true);
  EXPECT_TRUE(fs::is_symlink(data / "moved-link"));
}

// One walker through many paths answers each as a fresh look-up would: what it keeps open from the last
// path never lets a later one pass a link, nor find a folder that is not there.
TEST_F(PathsTest, AWalkerAnswersAsFreshLookUps) {
  fs::create_directories(root / "outside");
  std::ofstream(root / "outside" / "x.json") << "outside";
  put("calls/a/x.json", "a");
  fs::create_directory_symlink(root / "outside", data / "calls" / "link");
  put("calls/b/x.json", "b");
  put("calls/file", "a file where a folder is looked for");
  put("top.json", "top");
  // The order matters: neighbouring folders, a link, a file and a missing folder in a folder's
  // place, then the top level. Good paths come again after refused ones, to show that a failure
  // leaves nothing stale in the walker.
  const std::string paths[] = {"calls/a/x.json", "calls/b/x.json", "calls/link/x.json", "calls/a/x.json",
                               "calls/file/x.json", "calls/none/x.json", "top.json", "calls/b/x.json",
                               "calls/b/y.json", "calls/link/x.json", "", "calls/a"};
  DataWalker walker(data);
  for (const std::string& path : paths) {
    // The overloads that take the data folder are the reference. Whole results are compared, so
    // the errors have to match as well.
    EXPECT_EQ(read_text(walker, path), read_text(data, path)) << path;
    EXPECT_EQ(stat_data_path(walker, path), stat_data_path(data, path)) << path;
  }
  // The loop would also pass if both sides were wrong in the same way, so two answers are pinned
  // to known values.
  EXPECT_EQ(read_text(walker, "calls/b/x.json").value(), std::optional<std::string>("b"));
  EXPECT_EQ(read_text(walker, "calls/link/x.json").error(), "path not allowed: calls/link/x.json");
}

TEST_F(PathsTest, ADataFolderThatIsItselfALinkStillWorks) {
  fs::create_directories(root / "real");
  fs::create_directory_symlink(root / "real", root / "linked");
  const fs::path linked = root / "linked";
  fs::create_directories(root / "real" / "a");
  // Only links below the given folder are refused. The result keeps the spelling through the link
  // and isn't turned into the real path.
  EXPECT_EQ(resolve_data_path(linked, "a/x").value(), linked / "a" / "x");
  ASSERT_TRUE(write_file_atomically(linked, "a/x", "through").has_value());
  EXPECT_EQ(read_file(root / "real" / "a" / "x"), "through");
}

TEST(TemporaryPath, ReplacesTheExtension) {
  // Only the last extension goes, so "a.tar.gz" keeps ".tar". A leading dot starts no extension,
  // so ".hidden" keeps its whole name.
  const std::pair<std::string, std::string> cases[] = {
      {"calls/a/call.json", "calls/a/call.norvu-tmp"}, {"prefs", "prefs.norvu-tmp"},
      {".hidden", ".hidden.norvu-tmp"},                {"a.tar.gz", "a.tar.norvu-tmp"},
      {"a.", "a.norvu-tmp"},
  };
  for (const auto& [target, temporary] : cases) EXPECT_EQ(temporary_path_for(target), fs::path(temporary)) << target;
}

TEST(DataDirectory, FollowsTheXdgRules) {
  // Copied into a string, because changing the variable below may invalidate what getenv returned.
  const std::string home = ::getenv("HOME") ? ::getenv("HOME") : "";
  ::setenv("XDG_DATA_HOME", "/srv/xdg", 1);
  EXPECT_EQ(data_directory().value(), fs::path("/srv/xdg/Norvu"));
  // An empty or relative XDG_DATA_HOME counts as unset, which leaves the folder under HOME.
  for (const char* unusable : {"", "relative/dir"}) {
    ::setenv("XDG_DATA_HOME", unusable, 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(data_directory().value(), fs::path("/home/someone/.local/share/Norvu")) << unusable;
  }
  ::setenv("HOME", home.c_str(), 1);
}

TEST(SystemErrorText, IsTheLibraryTextWithTheNumber) {
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace norvu::testing
