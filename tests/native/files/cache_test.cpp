#include <stdlib.h>

#include <functional>
#include <map>

#include "files/cache_commands.h"
#include "files/cache_folder.h"
#include "files/file_paths.h"
#include "files/head_cache_heads.h"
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
    // A read runs on the pool and answers from there: the answer is waited for.
    auto answered = std::make_shared<std::promise<CommandResult>>();
    EXPECT_TRUE(table.dispatch("plugin:cache|" + command, std::move(args), CallContext{},
                               [answered](CommandResult r) { answered->set_value(std::move(r)); }, runtime));
    auto answer = answered->get_future();
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
      return std::unexpected(std::string("no answer"));
    return answer.get();
  }
};

TEST_F(CacheCommands, WritesAndReadsOneFileInTheCacheFolderOnly) {
  EXPECT_EQ(cache("read_text", {{"name", "call-heads.json"}}).value(), nullptr);
  ASSERT_TRUE(cache("write_text", {{"name", "call-heads.json"}, {"text", "{\"v\":1}"}}).has_value());
  EXPECT_EQ(read_file(root / "cache" / "Norvu" / "call-heads.json"), "{\"v\":1}");
  EXPECT_EQ(cache("read_text", {{"name", "call-heads.json"}}).value(), "{\"v\":1}");
  EXPECT_FALSE(fs::exists(data / "call-heads.json"));
}

TEST_F(CacheCommands, ReplacesAFileSentInPiecesOnlyWithItsLastPiece) {
  const fs::path file = root / "cache" / "Norvu" / "call-heads.json";
  const auto piece = [&](const std::string& text, bool first, bool last) {
    return cache("write_piece", {{"name", "call-heads.json"}, {"text", text}, {"first", first}, {"last", last}});
  };
  ASSERT_TRUE(cache("write_text", {{"name", "call-heads.json"}, {"text", "old"}}).has_value());
  // A piece that does not follow a first one is refused and changes nothing.
  EXPECT_FALSE(piece("stray", false, true).has_value());
  EXPECT_EQ(read_file(file), "old");
  ASSERT_TRUE(piece("ab", true, false).has_value());
  ASSERT_TRUE(piece("cd", false, false).has_value());
  EXPECT_EQ(read_file(file), "old");
  ASSERT_TRUE(piece("ef", false, true).has_value());
  EXPECT_EQ(read_file(file), "abcdef");
  EXPECT_FALSE(fs::exists(root / "cache" / "Norvu" / "call-heads.json.norvu-part"));
  // A new first piece starts afresh, whatever an interrupted write left.
  ASSERT_TRUE(piece("left over", true, false).has_value());
  ASSERT_TRUE(piece("new", true, true).has_value());
  EXPECT_EQ(read_file(file), "new");
}

TEST_F(CacheCommands, RefusesAnyNameThatIsNotOnePlainFile) {
  const auto before = everything();
  for (const std::string name :
       {"", "../Norvu/call.json", "a/b.json", "/etc/passwd", ".hidden", ".owner", "x.norvu-tmp", "call-heads.norvu-tmp",
        "call-heads.json.norvu-part", "..", "a\\b", "caf\xC3\xA9", "notes.json", "quick-find-words.json",
        "search-1-calls.json/x", "search-x-calls.json", "search-1-0g.json", "search-1-ABC.json"}) {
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
  const fs::path heads = root / "cache" / "Norvu" / "call-heads.json";
  const auto cached = [&] { return cache("read_text", {{"name", "call-heads.json"}}).value(); };
  const auto write = [&] { ASSERT_TRUE(cache("write_text", {{"name", "call-heads.json"}, {"text", "{\"v\":1}"}})); };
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

// Every file below `dir` with its content, links as where they lead: what a test may not see changed.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), dir);
    if (it->is_symlink()) out[name] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) out[name] = (std::ostringstream() << std::ifstream(it->path()).rdbuf()).str();
    else out[name] = "/";
  }
  return out;
}

// The cache's clearing must never reach the user's files: a cache folder that is the data folder, holds it,
// lies inside it or reaches it through a link is not used at all, and says why.
TEST_F(CacheCommands, KeepsNoCacheWhereItsClearingCouldReachTheUserFiles) {
  struct Case {
    std::string name;
    std::string why;
    std::function<void()> arrange;  // points the folders at each other; the data folder is root/Norvu by default
  };
  const std::vector<Case> cases = {
      {"the same folder", "is the data folder", [&] { ::setenv("XDG_CACHE_HOME", root.c_str(), 1); }},
      {"the data folder inside the cache folder", "holds the data folder",
       [&] { ::setenv("XDG_DATA_HOME", (root / "cache" / "Norvu" / "home").c_str(), 1); }},
      {"the cache folder inside the data folder", "lies inside the data folder",
       [&] { ::setenv("XDG_CACHE_HOME", (data / "c").c_str(), 1); }},
      {"the cache folder a link to the data folder", "is the data folder",
       [&] {
         fs::create_directories(root / "cache");
         fs::create_directory_symlink(data, root / "cache" / "Norvu");
       }},
      {"a link above the cache folder", "is the data folder",
       [&] {
         fs::create_directory_symlink(root, root / "via");
         ::setenv("XDG_CACHE_HOME", (root / "via").c_str(), 1);
       }},
      {"a link to a folder inside the data folder", "lies inside the data folder",
       [&] {
         fs::create_directories(data / "deep");
         fs::create_directories(root / "cache");
         fs::create_directory_symlink(data / "deep", root / "cache" / "Norvu");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.arrange();
    const fs::path user = data_directory().value();
    // The user's files, some under the names the cache keeps, with another owner's mark.
    for (const std::string name : {"calls/a/call.json", "call-heads.json", "search-calls.json", "search-1-calls.json",
                                   "quick-find-words.json", "call-heads.json.norvu-part", ".owner", "notes.txt"}) {
      fs::create_directories((user / name).parent_path());
      std::ofstream(user / name) << "the user's " << name;
    }
    const auto before = contents(root);
    for (int start = 0; start < 2; ++start) {
      auto dir = cache_directory_at_start();
      ASSERT_FALSE(dir.has_value());
      EXPECT_NE(dir.error().find(c.why), std::string::npos) << dir.error();
      EXPECT_FALSE(owned_cache_directory().has_value());
      EXPECT_FALSE(cache("read_text", {{"name", "call-heads.json"}}).has_value());
      EXPECT_FALSE(cache("write_text", {{"name", "call-heads.json"}, {"text", "x"}}).has_value());
      EXPECT_FALSE(cache("write_piece", {{"name", "search-calls.json"}, {"text", "x"}, {"first", true},
                                         {"last", true}}).has_value());
      EXPECT_EQ(contents(root), before);
    }
  }
}

// A cache made from other files is removed by the names the cache keeps its files under, and nothing else:
// not a file or folder of another name, not what a link leads to. At a start, the files only an earlier
// version wrote, and the scratch of writes cut short, go as well.
TEST_F(CacheCommands, RemovesOnlyItsOwnFilesByName) {
  const fs::path dir = root / "cache" / "Norvu";
  put("calls/a/call.json", "the call");
  const std::vector<std::string> current = {"call-heads.json", "call-heads-recent.json", "search-calls.json",
                                            "search-0-calls.json", "search-12-calls.json", "search-12-0a.json",
                                            "search-3-ff.json"};
  const std::vector<std::string> former = {"quick-find-words.json", "search-terms-00.json", "search-terms-7c.json",
                                           "call-heads.json.norvu-part", "search-2-calls.json.norvu-part",
                                           "call-heads.norvu-tmp", "search-3-ff.norvu-tmp", ".owner.norvu-tmp"};
  const std::vector<std::string> others = {"notes.txt", "search-calls.json.bak", "search--calls.json",
                                           "search-1-abc.json", "Call-heads.json", "search-terms-0g.json",
                                           "keep.norvu-tmp", "x.json.norvu-part"};
  const auto fill = [&] {
    for (const auto& list : {current, former, others})
      for (const auto& name : list) std::ofstream(dir / name) << name;
  };
  fs::create_directories(dir / "search-4-calls.json");
  std::ofstream(dir / "search-4-calls.json" / "inside") << "kept";
  fill();
  // Links under the cache's own names: each link goes, never what it leads to.
  fs::create_symlink(data / "calls" / "a" / "call.json", dir / "search-5-calls.json");
  fs::create_directory_symlink(data / "calls", dir / "search-6-calls.json");
  const auto user = contents(data);

  // Made for other files (no mark): all of its own files go, and only those.
  ASSERT_TRUE(owned_cache_directory().has_value());
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.insert(entry.path().filename());
  std::set<std::string> expected(others.begin(), others.end());
  expected.insert({".owner", "search-4-calls.json"});
  EXPECT_EQ(left, expected);
  EXPECT_EQ(read_file(dir / "search-4-calls.json" / "inside"), "kept");
  EXPECT_EQ(contents(data), user);

  // Its own again: a start removes what no reader of this version reads, and keeps the rest.
  fill();
  ASSERT_TRUE(cache_directory_at_start().has_value());
  left.clear();
  for (const auto& entry : fs::directory_iterator(dir)) left.insert(entry.path().filename());
  expected.insert(current.begin(), current.end());
  EXPECT_EQ(left, expected);
  // Between starts nothing but a change of owner removes anything.
  fill();
  ASSERT_TRUE(owned_cache_directory().has_value());
  EXPECT_TRUE(fs::exists(dir / "quick-find-words.json"));
}

// A cache file larger than any cache of the library can be is refused by its size, before any of it is read
// (a sparse file of many megabytes is not read through).
TEST_F(CacheCommands, RefusesACacheFileLargerThanTheLibraryCanNeedUnread) {
  ASSERT_TRUE(owned_cache_directory().has_value());
  const fs::path recent = root / "cache" / "Norvu" / "call-heads-recent.json";
  std::ofstream(recent) << "";
  fs::resize_file(recent, kCacheFloorBytes + 1);
  auto refused = read_cache_file("call-heads-recent.json", 64);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "File too large (os error 27)");
  // Within the bound of a larger library it is read.
  auto read = read_cache_file("call-heads-recent.json", 1000);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->value().size(), kCacheFloorBytes + 1);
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
