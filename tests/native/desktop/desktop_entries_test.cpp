// The desktop entries the program writes: the scheme handler, its icon, the default-handler claim and the
// start-at-log-in entry, in private folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/desktop_entries.h"

namespace norvu {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty string, so a missing entry shows up as a failed
// find() and not as an exception.
std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DesktopEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders. The data and config folders are only named here, not created, so the code under
    // test has to make them.
    root = fs::temp_directory_path() / ("norvu-entries-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    dirs = {root / "data", root / "config"};
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
  DesktopDirs dirs;
  // The space in the path is deliberate: an Exec line that left it unquoted would be split into
  // two arguments.
  EntryFacts facts{"com.getnorvu.norvu", "Norvu", "norvu", "/opt/Norvu 1/norvu"};
  // The scheme handler and the autostart entry share one file name and differ only in their
  // folder.
  fs::path entry() const { return dirs.data / "applications" / "com.getnorvu.norvu.desktop"; }
  fs::path autostart() const { return dirs.config / "autostart" / "com.getnorvu.norvu.desktop"; }
};

// Inside the quotes, a dollar sign, backtick, double quote and backslash each get a backslash. A
// percent sign is doubled instead, since a single one begins a field code such as %u: /100%/norvu
// becomes "/100%%/norvu".
TEST(DesktopExec, ArgumentsAreQuotedForTheExecKey) {
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/norvu", "\"/usr/bin/norvu\""},
      {"/opt/Norvu App/norvu", "\"/opt/Norvu App/norvu\""},
      {"/x/$HOME/`id`/\"q\"", "\"/x/\\$HOME/\\`id\\`/\\\"q\\\"\""},
      {"/x\\y", "\"/x\\\\y\""},
      {"/100%/norvu", "\"/100%%/norvu\""},
  };
  for (const auto& [argument, quoted] : cases) EXPECT_EQ(desktop_exec_argument(argument), quoted) << argument;
}

TEST_F(DesktopEntries, SchemeHandlerIsWrittenWhenMissingOrStaleAndClaimsTheScheme) {
  ASSERT_TRUE(ensure_scheme_handler(dirs, facts, "PNG-BYTES"));
  const std::string text = slurp(entry());
  // %u stands outside the quotes, where the launcher replaces it with the address being opened.
  EXPECT_NE(text.find("Exec=\"/opt/Norvu 1/norvu\" %u\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MimeType=x-scheme-handler/norvu;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Icon=com.getnorvu.norvu\n"), std::string::npos) << text;
  EXPECT_EQ(slurp(*installed_icon(dirs, facts)), "PNG-BYTES");
  EXPECT_NE(slurp(dirs.config / "mimeapps.list").find("x-scheme-handler/norvu=com.getnorvu.norvu.desktop"),
            std::string::npos);

  // An entry that is right is left alone (the user may have added keys of their own).
  std::ofstream(entry(), std::ios::app) << "X-User-Note=kept\n";
  // The same facts again: a rewrite would lose the line just appended, so its survival shows that
  // the file was left alone.
  ASSERT_TRUE(ensure_scheme_handler(dirs, facts, "PNG-BYTES"));
  EXPECT_NE(slurp(entry()).find("X-User-Note=kept"), std::string::npos);

  // The program moved: the entry follows it.
  facts.executable = "/usr/lib/norvu/norvu";
  // Only the executable differs from the entry on disk, and that alone must cause a rewrite. The
  // icon bytes are empty because this step is about the entry.
  ASSERT_TRUE(ensure_scheme_handler(dirs, facts, ""));
  EXPECT_NE(slurp(entry()).find("Exec=\"/usr/lib/norvu/norvu\" %u\n"), std::string::npos);
}

TEST_F(DesktopEntries, TheUsersOwnChoiceOfHandlerStays) {
  fs::create_directories(dirs.config);
  // A handler is already chosen here, so the call must succeed without claiming the scheme, and
  // must keep the user's comment.
  std::ofstream(dirs.config / "mimeapps.list") << "# mine\n[Default Applications]\nx-scheme-handler/norvu=other.desktop\n"
                                                  "text/plain=gedit.desktop\n";
  ASSERT_TRUE(ensure_scheme_handler(dirs, facts, ""));
  const std::string list = slurp(dirs.config / "mimeapps.list");
  EXPECT_NE(list.find("x-scheme-handler/norvu=other.desktop"), std::string::npos) << list;
  EXPECT_NE(list.find("# mine"), std::string::npos) << list;
  EXPECT_FALSE(installed_icon(dirs, facts)) << "no icon bytes, no icon file";
}

TEST_F(DesktopEntries, AutostartOnOffAndTheDesktopsOwnSwitch) {
  // No file exists yet, and that counts as off.
  EXPECT_FALSE(autostart_entry_enabled(dirs, facts));
  ASSERT_TRUE(set_autostart_entry(dirs, facts, true));
  EXPECT_TRUE(autostart_entry_enabled(dirs, facts));
  EXPECT_NE(slurp(autostart()).find("Exec=\"/opt/Norvu 1/norvu\" --background\n"), std::string::npos);
  ASSERT_TRUE(set_autostart_entry(dirs, facts, true)) << "enabling twice is fine";

  // Either line turns the entry off while the file stays in place, so the query has to read the
  // content and not just test for the file.
  for (const char* line : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
    // Also repairs the previous round: the enabled=true line replaced there must be back, or
    // find() below returns npos and replace() throws.
    ASSERT_TRUE(set_autostart_entry(dirs, facts, true));
    std::string text = slurp(autostart());
    // 31 is the length of the searched line with its newline, so the whole line is exchanged.
    text.replace(text.find("X-GNOME-Autostart-enabled=true\n"), 31, line);
    std::ofstream(autostart(), std::ios::trunc) << text;
    EXPECT_FALSE(autostart_entry_enabled(dirs, facts)) << line;
  }

  ASSERT_TRUE(set_autostart_entry(dirs, facts, false));
  EXPECT_FALSE(fs::exists(autostart()));
  ASSERT_TRUE(set_autostart_entry(dirs, facts, false)) << "disabling twice is fine";

  // A plain file under the folder's name makes creating the folder fail for any user, which file
  // permissions would not do for root.
  fs::remove_all(dirs.config / "autostart");
  fs::create_directories(dirs.config);
  std::ofstream(dirs.config / "autostart") << "a file where the folder should be";
  auto failed = set_autostart_entry(dirs, facts, true);
  ASSERT_FALSE(failed);
  // Only the beginning is fixed; the text after the colon is left open.
  EXPECT_TRUE(failed.error().starts_with("Couldn't turn on start at log-in: ")) << failed.error();
}

}  // namespace
}  // namespace norvu
