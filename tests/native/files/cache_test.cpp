#include <stdlib.h>

#include "files/cache_commands.h"
#include "files/data_folder.h"

namespace norvu::testing {
namespace {

// XDG_CACHE_HOME points at root/cache, so the cache folder is root/cache/Norvu, beside (not in) the data folder.
class CacheCommands : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_CACHE_HOME");
    DataFolderTest::TearDown();
  }
  CommandResult cache(const std::string& command, Json args) {
    static Runtime runtime(1, 1);
    static const CommandTable table = [] {
      CommandTable t;
      register_cache_facility(t);
      return t;
    }();
    CommandResult answer = std::unexpected(std::string("no answer"));
    EXPECT_TRUE(table.dispatch("plugin:cache|" + command, std::move(args), CallContext{},
                               [&](CommandResult r) { answer = std::move(r); }, runtime));
    return answer;
  }
};

TEST_F(CacheCommands, WritesAndReadsOneFileInTheCacheFolderOnly) {
  EXPECT_EQ(cache("read_text", {{"name", "heads.json"}}).value(), nullptr);
  ASSERT_TRUE(cache("write_text", {{"name", "heads.json"}, {"text", "{\"v\":1}"}}).has_value());
  EXPECT_EQ(read_file(root / "cache" / "Norvu" / "heads.json"), "{\"v\":1}");
  EXPECT_EQ(cache("read_text", {{"name", "heads.json"}}).value(), "{\"v\":1}");
  EXPECT_FALSE(fs::exists(data / "heads.json"));
}

TEST_F(CacheCommands, ReplacesAFileSentInPiecesOnlyWithItsLastPiece) {
  const fs::path file = root / "cache" / "Norvu" / "heads.json";
  const auto piece = [&](const std::string& text, bool first, bool last) {
    return cache("write_piece", {{"name", "heads.json"}, {"text", text}, {"first", first}, {"last", last}});
  };
  ASSERT_TRUE(cache("write_text", {{"name", "heads.json"}, {"text", "old"}}).has_value());
  // A piece that does not follow a first one is refused and changes nothing.
  EXPECT_FALSE(piece("stray", false, true).has_value());
  EXPECT_EQ(read_file(file), "old");
  ASSERT_TRUE(piece("ab", true, false).has_value());
  ASSERT_TRUE(piece("cd", false, false).has_value());
  EXPECT_EQ(read_file(file), "old");
  ASSERT_TRUE(piece("ef", false, true).has_value());
  EXPECT_EQ(read_file(file), "abcdef");
  EXPECT_FALSE(fs::exists(root / "cache" / "Norvu" / "heads.json.norvu-part"));
  // A new first piece starts afresh, whatever an interrupted write left.
  ASSERT_TRUE(piece("left over", true, false).has_value());
  ASSERT_TRUE(piece("new", true, true).has_value());
  EXPECT_EQ(read_file(file), "new");
}

TEST_F(CacheCommands, RefusesAnyNameThatIsNotOnePlainFile) {
  const auto before = everything();
  for (const std::string name :
       {"", "../Norvu/call.json", "a/b.json", "/etc/passwd", ".hidden", "x.norvu-tmp", "x.norvu-part", "..", "a\\b", "caf\xC3\xA9"}) {
    auto written = cache("write_text", {{"name", name}, {"text", "x"}});
    ASSERT_FALSE(written.has_value()) << name;
    EXPECT_EQ(written.error(), "path not allowed: " + name);
    EXPECT_FALSE(cache("read_text", {{"name", name}}).has_value()) << name;
  }
  EXPECT_EQ(everything(), before);
}

// The cache holds only what was made from the files in place: another data folder, or another account's
// calls folder brought into place by an account switch, finds no cache, and the other one's files are gone.
TEST_F(CacheCommands, KeepsNoCacheMadeFromOtherFiles) {
  const fs::path heads = root / "cache" / "Norvu" / "heads.json";
  const auto cached = [&] { return cache("read_text", {{"name", "heads.json"}}).value(); };
  const auto write = [&] { ASSERT_TRUE(cache("write_text", {{"name", "heads.json"}, {"text", "{\"v\":1}"}})); };
  put("calls/a/call.json", "{}");
  write();
  EXPECT_EQ(cached(), "{\"v\":1}");

  // An account switch: this account's calls are parked, another's come back.
  put(".accounts/b/calls/x/call.json", "{}");
  fs::rename(data / "calls", data / ".accounts" / "a-calls");
  fs::rename(data / ".accounts" / "b" / "calls", data / "calls");
  EXPECT_EQ(cached(), nullptr);
  EXPECT_FALSE(fs::exists(heads));

  // Another data folder.
  write();
  EXPECT_EQ(cached(), "{\"v\":1}");
  fs::create_directories(root / "other" / "Norvu" / "calls");
  ::setenv("XDG_DATA_HOME", (root / "other").c_str(), 1);
  EXPECT_EQ(cached(), nullptr);
  EXPECT_FALSE(fs::exists(heads));
}

TEST(CacheDirectory, FollowsTheXdgRules) {
  const char* saved_home = std::getenv("HOME");
  const std::string home = saved_home ? saved_home : "";
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
  EXPECT_EQ(cache_directory().value(), fs::path("/home/someone/.cache/Norvu"));
  ::setenv("XDG_CACHE_HOME", "/var/cache-x", 1);
  EXPECT_EQ(cache_directory().value(), fs::path("/var/cache-x/Norvu"));
  ::unsetenv("XDG_CACHE_HOME");
  if (saved_home) ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace norvu::testing
