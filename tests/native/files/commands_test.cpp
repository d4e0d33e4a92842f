/*
 * Runs the file commands by name with JSON arguments against a data folder on disk, checking
 * either the answer (`value`) or the exact error text (`failure`). Each test lays out its files
 * with `put` and `fs`, issues commands, and then looks at the disk again, since a right answer
 * alone does not show what was written, moved or left alone. Error texts are compared word for
 * word, so changing one in the commands means changing it here. Trash names carry the current
 * second: one test brackets the command between two clock readings, another calls `trash_path`
 * directly with a fixed time.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "files/data_folder.h"
#include "files/file_store.h"

namespace norvu::testing {
namespace {
using FileCommands = DataFolderTest;

// Whole seconds since the epoch, with the fraction cut off. Readings taken before and after a
// command enclose the second that the command itself saw.
std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A folder that is not there lists as empty at any depth, while a path that names a file is an
// error.
TEST_F(FileCommands, ListDirShowsVisibleEntriesAndTreatsMissingFoldersAsEmpty) {
  EXPECT_EQ(value("list_dir", {{"path", "calls/none"}}), Json::array());
  EXPECT_EQ(value("list_dir", {{"path", "none/below/missing"}}), Json::array());

  // A name with a leading dot and one ending in `.norvu-tmp` are both left out of the listing
  // expected below.
  put("f/.sync", "x");
  put("f/a.norvu-tmp", "x");
  put("f/b.json", "{}");
  fs::create_directories(data / "f" / "c");
  fs::create_directory_symlink(data / "f" / "c", data / "f" / "d");  // a link to a folder is not a folder
  // The byte FF never occurs in UTF-8, so this name cannot go into JSON as it stands; it is listed
  // with U+FFFD in its place.
  put("f/\xff.txt", "x");
  Json listed = value("list_dir", {{"path", "f"}});
  std::vector<std::pair<std::string, bool>> seen;
  for (const auto& entry : listed) seen.emplace_back(entry.at("name"), entry.at("isDir"));
  // In name order, whatever order the file system keeps.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                      {"b.json", false}, {"c", true}, {"d", false}, {"\xEF\xBF\xBD.txt", false}}));
  // The folders' names alone, as a start takes the calls folder.
  fs::create_directories(data / "f" / "\xfe");
  // The link `d` is missing here for the same reason that its `isDir` is false above.
  EXPECT_EQ(value("list_dir", {{"path", "f"}, {"foldersOnly", true}}), Json::parse(R"(["c","\ufffd"])"));
  // The four entries seen before and the folder just added: an explicit false gives the full
  // listing.
  EXPECT_EQ(value("list_dir", {{"path", "f"}, {"foldersOnly", false}}).size(), 5u);
  EXPECT_EQ(value("list_dir", {{"path", "calls/none"}, {"foldersOnly", true}}), Json::array());
  // `rfind` with position 0 can match only at the start, so this checks the beginning of the
  // message and leaves its ending open.
  EXPECT_EQ(failure("list_dir", {{"path", "f"}, {"foldersOnly", "yes"}}).rfind("invalid args `foldersOnly`", 0), 0u);

  put("plain.txt", "x");
  EXPECT_EQ(failure("list_dir", {{"path", "plain.txt"}}), "Not a directory (os error 20)");
  // A file where a parent folder should be: the folder does not exist.
  EXPECT_EQ(value("list_dir", {{"path", "plain.txt/sub"}}), Json::array());
}

// A missing file, a missing parent and a file standing where a parent should be all answer null.
// Null therefore means that there is no such file, and a file that exists but cannot be read is a
// failure.
TEST_F(FileCommands, ReadTextAnswersTextNullOrTheReason) {
  EXPECT_EQ(value("read_text", {{"path", "missing.json"}}), nullptr);
  EXPECT_EQ(value("read_text", {{"path", "no/such/folder/x.json"}}), nullptr);
  put("file.txt", "x");
  EXPECT_EQ(value("read_text", {{"path", "file.txt/x.json"}}), nullptr);
  fs::create_directories(data / "folder");
  EXPECT_EQ(failure("read_text", {{"path", "folder"}}), "Is a directory (os error 21)");

  // The length is given because the literal holds a NUL, which would otherwise end the string
  // after one byte: 4 bytes for `a`, NUL, `b` and a space, 3 for the euro sign, 1 space and 4 for
  // the emoji make 12.
  const std::string valid = std::string("a\0b \xE2\x82\xAC \xF0\x9F\x98\x80", 12);
  put("valid.txt", valid);
  EXPECT_EQ(value("read_text", {{"path", "valid.txt"}}), valid);

  // In order: a byte UTF-8 never uses, an overlong form of `/`, a surrogate (U+D800), a sequence
  // cut short, a code point past U+10FFFF, and a continuation byte with no start.
  const std::string ill_formed[] = {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "ok \xE2\x82", "\xF4\x90\x80\x80", "\x80"};
  for (const std::string& bytes : ill_formed) {
    put("bad.txt", bytes);
    EXPECT_EQ(failure("read_text", {{"path", "bad.txt"}}), "stream did not contain valid UTF-8");
  }

  // A file larger than any this program keeps is not read whole: a sparse one takes no room on disk.
  put("sparse.json", "");
  // The shift is done in `uintmax_t` because 64 << 30 does not fit a 32-bit int.
  fs::resize_file(data / "sparse.json", std::uintmax_t{64} << 30);
  EXPECT_EQ(failure("read_text", {{"path", "sparse.json"}}), "File too large (os error 27)");
  // The page's own bound, judged on the file as it is when read.
  put("call.json", std::string(100, 'x'));
  // The bound is inclusive: 100 bytes pass with `most` at 100 and fail at 99. A negative bound is
  // refused as an argument, not taken as a size.
  EXPECT_EQ(value("read_text", {{"path", "call.json"}, {"most", 100}}), std::string(100, 'x'));
  EXPECT_EQ(failure("read_text", {{"path", "call.json"}, {"most", 99}}), "File too large (os error 27)");
  EXPECT_EQ(failure("read_text", {{"path", "call.json"}, {"most", -1}}).substr(0, 12), "invalid args");

  put("locked.txt", "x");
  ::chmod((data / "locked.txt").c_str(), 0);
  // Root may read a file whatever its mode, so the refusal can be expected only from other users.
  if (::geteuid() != 0) {
    EXPECT_EQ(failure("read_text", {{"path", "locked.txt"}}), "Permission denied (os error 13)");
  }
}

TEST_F(FileCommands, WriteTextCreatesFoldersAndLeavesNoTemporaryFile) {
  EXPECT_EQ(value("write_text", {{"path", "calls/x/call.json"}, {"text", "{\"v\":1}"}}), nullptr);
  EXPECT_EQ(get("calls/x/call.json"), "{\"v\":1}");
  EXPECT_FALSE(fs::exists(data / "calls/x/call.norvu-tmp"));

  // The second write goes to the same path, so it also shows that an existing file is replaced
  // whole.
  EXPECT_EQ(value("write_text", {{"path", "calls/x/call.json"}, {"text", "é"}}), nullptr);
  EXPECT_EQ(get("calls/x/call.json"), "\xC3\xA9");  // UTF-8, no byte-order mark

  // Empty parts and `.` parts drop out of a path, and the missing folders `a` and `a/b` are made.
  EXPECT_EQ(value("write_text", {{"path", "./a//b/./c.txt"}, {"text", "c"}}), nullptr);
  EXPECT_EQ(get("a/b/c.txt"), "c");
}

TEST_F(FileCommands, RefusedWritesTouchNothing) {
  const auto before = everything();
  // A step to the parent, an absolute path, a drive letter first or further in, a network share,
  // and three spellings of the data folder itself.
  for (const std::string path : {"../x", "/x", "C:/x", "\\\\server\\share\\x", "a/C:/x", "", ".", "./"}) {
    EXPECT_EQ(failure("write_text", {{"path", path}, {"text", "x"}}), "path not allowed: " + path);
  }
  EXPECT_EQ(everything(), before);
  EXPECT_FALSE(fs::exists(root / "Norvu.norvu-tmp"));
}

// The first failure comes from a folder standing at the target, the second from a file standing
// where a parent folder has to be made.
TEST_F(FileCommands, AFailedWriteKeepsTheTargetAndHidesItsTemporaryFile) {
  fs::create_directories(data / "calls" / "folder.json");
  EXPECT_EQ(failure("write_text", {{"path", "calls/folder.json"}, {"text", "x"}}), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(data / "calls" / "folder.json"));
  // `list_dir` leaves out `.norvu-tmp` names, so this holds whether the temporary file was removed
  // or is merely not shown.
  EXPECT_EQ(value("list_dir", {{"path", "calls"}}), Json::parse(R"([{"name":"folder.json","isDir":true}])"));

  put("blocker", "x");  // a file where a folder is needed
  EXPECT_EQ(failure("write_text", {{"path", "blocker/x.json"}, {"text", "x"}}), "File exists (os error 17)");
}

TEST_F(FileCommands, WriteBase64AcceptsOnlyStrictStandardBase64) {
  // `/+8=` covers the two symbols in which the standard and URL-safe alphabets differ. All cases
  // write to one path, so the empty text must also leave the file empty, not keep the bytes of the
  // case before.
  const std::pair<std::string, std::string> decoded[] = {
      {"aGk=", "hi"}, {"aGVsbG8=", "hello"}, {"aGVsbA==", "hell"}, {"/+8=", "\xFF\xEF"}, {"", ""}};
  for (const auto& [text, bytes] : decoded) {
    EXPECT_EQ(value("write_base64", {{"path", "shots/s.jpg"}, {"data", text}}), nullptr) << text;
    EXPECT_EQ(get("shots/s.jpg"), bytes) << text;
  }
  // Besides missing or misplaced padding, white space and the URL-safe alphabet, two cases have
  // stray bits: in `aGl=` the `l` is 37 (100101), whose last two bits belong to no byte and must
  // be zero, as they are in `aGk=` (36, 100100). `aGVsbB==` fails likewise on its last four.
  const std::string refused[] = {"aGk", "aG k=", "aGk=\n", "aGl=", "aGVsbB==", "a===", "====", "aG=k", "-_8=", "aGk=aGk="};
  for (const std::string& text : refused) {
    // The path is not even looked at.
    EXPECT_EQ(failure("write_base64", {{"path", "../elsewhere.jpg"}, {"data", text}}), "Invalid image data") << text;
    // With a path that is allowed, the same text must fail before the file is created, which is
    // checked after the loop.
    EXPECT_EQ(failure("write_base64", {{"path", "shots/new.jpg"}, {"data", text}}), "Invalid image data") << text;
  }
  EXPECT_FALSE(fs::exists(data / "shots" / "new.jpg"));
}

TEST_F(FileCommands, FileStatsAnswersOnePlacePerPathOrFailsWhole) {
  put("calls/a/call.json", "12345");
  // The access time, then the modification time. The 123456789 nanoseconds come back as 123
  // milliseconds, cut off rather than rounded.
  const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (data / "calls/a/call.json").c_str(), times, 0), 0);
  fs::create_symlink(data / "calls/a/call.json", data / "link.json");
  put("old.txt", "");
  // Five seconds before the epoch: the answer has no negative times and gives 0.
  const timespec before_1970[2] = {{-5, 0}, {-5, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (data / "old.txt").c_str(), before_1970, 0), 0);

  // The change time is the system's own: the time of the last change, which no program can set.
  const auto changed = [&](const char* path) { return (*stat_data_path(data, path))->changed_ms; };
  // The answers keep the order of the paths: a file, a folder, nothing, a link, an empty file, and
  // a path below a file. The zero change times are placeholders, filled in from the disk next.
  Json expected = Json::parse(
      R"([{"modifiedMs":1700000000123,"size":5,"changedMs":0},null,null,null,{"modifiedMs":0,"size":0,"changedMs":0},null])");
  expected[0]["changedMs"] = changed("calls/a/call.json");
  expected[4]["changedMs"] = changed("old.txt");
  EXPECT_EQ(value("file_stats", {{"paths", {"calls/a/call.json", "calls/a", "missing", "link.json", "old.txt",
                                            "old.txt/below"}}}),
            expected);
  EXPECT_EQ(value("file_stats", {{"paths", Json::array()}}), Json::array());
  // One path that leaves the data folder fails the whole request, even though the first could be
  // answered.
  EXPECT_EQ(failure("file_stats", {{"paths", {"calls/a/call.json", "../x"}}}), "path not allowed: ../x");
  // A path that cannot be looked at answers null and the others their places (as root no folder is locked
  // here, so a name the file system refuses stands in for one).
  const std::string unreadable = "calls/" + std::string(300, 'x') + "/call.json";
  // A name of 300 bytes is over the usual limit of 255 for one path part, so looking it up fails
  // without the path being a forbidden one.
  EXPECT_EQ(value("file_stats", {{"paths", {unreadable, "calls/a/call.json"}}}), Json::array({nullptr, expected[0]}));
}

// A file edited to the same length with its modification time put back (as copying and restore tools do)
// keeps its size and modification time, but not its change time.
TEST_F(FileCommands, FileStatsTellsAnEditWhoseTimeWasPutBack) {
  // Both titles are nine bytes long, so the size cannot give the edit away.
  put("calls/a/call.json", "title one");
  const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (data / "calls/a/call.json").c_str(), times, 0), 0);
  const Json before = value("file_stats", {{"paths", {"calls/a/call.json"}}})[0];
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later tick of the file system's clock
  put("calls/a/call.json", "title two");
  ASSERT_EQ(::utimensat(AT_FDCWD, (data / "calls/a/call.json").c_str(), times, 0), 0);
  const Json after = value("file_stats", {{"paths", {"calls/a/call.json"}}})[0];
  EXPECT_EQ(after["modifiedMs"], before["modifiedMs"]);
  EXPECT_EQ(after["size"], before["size"]);
  EXPECT_GT(after["changedMs"].get<std::uint64_t>(), before["changedMs"].get<std::uint64_t>());
}

// A source that is not there answers false and a completed move true; a target already taken is a
// failure that leaves both sides as they were.
TEST_F(FileCommands, MovePathNeverReplaces) {
  EXPECT_EQ(value("move_path", {{"from", "missing"}, {"to", "b"}}), false);

  put("a/x.json", "a");
  put("b", "b");
  EXPECT_EQ(failure("move_path", {{"from", "a"}, {"to", "b"}}), "already exists: b");
  EXPECT_EQ(get("a/x.json"), "a");
  EXPECT_EQ(get("b"), "b");

  // Each pair has the data folder itself on one side. This refusal names no path, unlike the one
  // for a path leading outside.
  for (const auto& [from, to] : {std::pair{"", "c"}, std::pair{"a", "."}, std::pair{"./", "a"}})
    EXPECT_EQ(failure("move_path", {{"from", from}, {"to", to}}), "path not allowed") << from << " -> " << to;
  EXPECT_EQ(failure("move_path", {{"from", "a"}, {"to", "../c"}}), "path not allowed: ../c");

  // The target's missing parents are made on the way.
  EXPECT_EQ(value("move_path", {{"from", "a"}, {"to", "new/parents/a2"}}), true);
  EXPECT_EQ(get("new/parents/a2/x.json"), "a");
  EXPECT_FALSE(fs::exists(data / "a"));
  // A folder cannot be moved to a place inside itself.
  EXPECT_EQ(failure("move_path", {{"from", "new"}, {"to", "new/parents/inside"}}), "Invalid argument (os error 22)");
}

TEST_F(FileCommands, TrashPathMovesTheItemUnderItsNameAndTime) {
  // Trashing something that is not there succeeds and does not even make the trash folder.
  EXPECT_EQ(value("trash_path", {{"path", "calls/missing"}}), nullptr);
  EXPECT_FALSE(fs::exists(data / "trash"));

  put("calls/a/call.json", "a");
  const auto before = seconds_now();
  EXPECT_EQ(value("trash_path", {{"path", "calls/a"}}), nullptr);
  const auto after = seconds_now();
  EXPECT_FALSE(fs::exists(data / "calls" / "a"));
  bool found = false;
  // The clock may have ticked during the command, so every second from `before` to `after` is
  // tried as the name's ending.
  for (auto s = before; s <= after; ++s) found = found || get("trash/a-" + std::to_string(s) + "/call.json") == "a";
  EXPECT_TRUE(found);

  // A trash folder that is a link out of the data folder is refused; the item stays.
  const fs::path outside = data.parent_path() / "outside-trash";
  fs::create_directories(outside);
  fs::remove_all(data / "trash");
  fs::create_directory_symlink(outside, data / "trash");
  put("calls/b/call.json", "b");
  EXPECT_EQ(failure("trash_path", {{"path", "calls/b"}}), "path not allowed: trash");
  EXPECT_EQ(get("calls/b/call.json"), "b");
  EXPECT_TRUE(fs::is_empty(outside));
  // `fs::remove` takes away the link itself and not the folder it points to, which is why that one
  // is removed separately.
  fs::remove(data / "trash");
  fs::remove_all(outside);
  fs::create_directories(data / "trash");

  // The data folder cannot go into its own trash; nothing moves.
  EXPECT_EQ(failure("trash_path", {{"path", ""}}), "Invalid argument (os error 22)");
  EXPECT_TRUE(fs::is_directory(data / "trash"));
}

// The fixed time makes the names collide on purpose. The first item gets the plain name and later
// ones a counter that starts at 2.
TEST_F(FileCommands, ItemsOfOneNameTrashedInOneSecondAreAllKept) {
  constexpr std::int64_t now = 1700000000;
  put("one/call.json", "1");
  put("two/call.json", "2");
  put("three/call.json", "3");
  ASSERT_TRUE(trash_path(data, "one/call.json", now).has_value());
  ASSERT_TRUE(trash_path(data, "two/call.json", now).has_value());
  ASSERT_TRUE(trash_path(data, "three/call.json", now).has_value());
  EXPECT_EQ(get("trash/call.json-1700000000"), "1");
  EXPECT_EQ(get("trash/call.json-1700000000-2"), "2");
  EXPECT_EQ(get("trash/call.json-1700000000-3"), "3");

  // Only the last part of a path goes into the trash name, so `calls/x` and `other/x` collide
  // although they lie in different folders.
  put("calls/x/a", "first");
  put("other/x/b", "second");
  ASSERT_TRUE(trash_path(data, "calls/x", now).has_value());
  ASSERT_TRUE(trash_path(data, "other/x", now).has_value());
  EXPECT_EQ(get("trash/x-1700000000/a"), "first");
  EXPECT_EQ(get("trash/x-1700000000-2/b"), "second");
}

TEST_F(FileCommands, ClearRepoScreensDeletesOnlyRepoJpegFiles) {
  // The NUL case needs its length given to survive as three bytes. `\xC2\x85` is U+0085, a control
  // character outside ASCII, and 201 characters is one more than the longest ID accepted below.
  const std::string invalid[] = {"",           ".hidden",    "a/b",      "a\\b", std::string("a\0b", 3), "a\x1F",
                                 "a\x7F",      "a\xC2\x85",  std::string(201, 'x')};
  for (const std::string& id : invalid) EXPECT_EQ(failure("clear_repo_screens", {{"id", id}}), "Invalid call ID");
  // A valid ID whose call has no folder is no error: there is nothing to clear.
  EXPECT_EQ(value("clear_repo_screens", {{"id", std::string(200, 'x')}}), nullptr);
  EXPECT_EQ(value("clear_repo_screens", {{"id", "no-such-call"}}), nullptr);

  // Only the first of these is deleted: the ending is matched by case, the name must start with
  // `repo-`, and a folder stays even if its name fits.
  put("calls/c1/repo-1.jpg", "x");
  put("calls/c1/repo-1.JPG", "x");
  put("calls/c1/shot.jpg", "x");
  put("calls/c1/call.json", "x");
  fs::create_directories(data / "calls/c1/repo-x.jpg");
  put("kept.jpg", "x");
  fs::create_symlink(data / "kept.jpg", data / "calls/c1/repo-2.jpg");
  EXPECT_EQ(value("clear_repo_screens", {{"id", "c1"}}), nullptr);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(data / "calls/c1")) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"repo-1.JPG", "shot.jpg", "call.json", "repo-x.jpg"}));
  EXPECT_EQ(get("kept.jpg"), "x");  // the link went, not what it pointed at
}

TEST_F(FileCommands, RemoveUnsavedCopyDeletesOnlyThatFileAndSkipsTheTrash) {
  // Refused are an empty name, a leading dot, a slash anywhere and an ending other than `.json`,
  // so a name cannot lead out of the folder of copies.
  for (const std::string name : {"", ".x.json", "a/b.json", "..json/x", "a.txt", "../call.json"}) {
    EXPECT_EQ(failure("remove_unsaved_copy", {{"name", name}}), "Invalid recovery copy name") << name;
  }
  EXPECT_EQ(value("remove_unsaved_copy", {{"name", "1.json"}}), nullptr);  // no folder yet

  put("calls/.unsaved/1.json", "{}");
  put("calls/.unsaved/2.json", "{}");
  fs::create_directories(data / "calls/.unsaved/3.json");
  put("kept.json", "x");
  fs::create_symlink(data / "kept.json", data / "calls/.unsaved/4.json");
  // `1.json` comes twice to show that removing a copy already gone succeeds. The folder `3.json`
  // answers null as well, yet stays in place, and of the link `4.json` only the link goes.
  for (const std::string name : {"1.json", "1.json", "3.json", "4.json"}) {
    EXPECT_EQ(value("remove_unsaved_copy", {{"name", name}}), nullptr) << name;
  }
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(data / "calls/.unsaved")) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"2.json", "3.json"}));
  EXPECT_EQ(get("kept.json"), "x");
  EXPECT_FALSE(fs::exists(data / "trash"));
}

}  // namespace
}  // namespace norvu::testing
