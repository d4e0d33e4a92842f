// The install helper's swap of the install tree.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "install_tree.h"
#include "signing.h"

namespace norvu {
namespace {

using namespace testing;

// The defaults describe a regular file with mode 0644, so a row names only what differs.
struct Entry {
  std::string name;
  std::string content;
  mode_t type = AE_IFREG;
  int perm = 0644;
  std::string link;  // symbolic link target, or hard link source for hardlink entries
  bool hardlink = false;
};

// Writes a gzip-compressed pax tar with the entries in the given order. Names, links and types go
// in as they are, which lets the tests build packages that must be refused.
void make_tar(const fs::path& file, const std::vector<Entry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.perm);
    if (e.hardlink) archive_entry_set_hardlink(entry, e.link.c_str());
    else if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    // The header carries the size, so it must be set before the header is written. A hard link
    // keeps the regular file type but has no content of its own, hence size 0 and no data.
    archive_entry_set_size(entry, e.type == AE_IFREG && !e.hardlink ? e.content.size() : 0);
    archive_write_header(a, entry);
    if (e.type == AE_IFREG && !e.hardlink) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// A complete package that is accepted as it stands. The program must stay second, because a test
// below removes it by position.
std::vector<Entry> tree(const std::string& program) {
  return {{"./", "", AE_IFDIR, 0755},
          {"./norvu", program, AE_IFREG, 0755},
          {"./norvu-install-helper", "helper", AE_IFREG, 04755},
          {"./.norvu-install", ""},
          {"./share/notes.txt", "new notes"},
          {"./lib", "", AE_IFLNK, 0777, "share"}};
}

class InstallTree : public ::testing::Test {
 protected:
  // The old tree has a file that the new one lacks, and a mode, 0751, that a newly made folder
  // would hardly get by chance; the first test checks what becomes of both.
  void SetUp() override {
    root = dir.path() / "norvu";
    fs::create_directories(root);
    write_file(root / "norvu", "old program");
    write_file(root / "old-only.txt", "old");
    ::chmod(root.c_str(), 0751);
  }
  // Names in the parent folder other than the root and the package.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path() != root && e.path() != package) names.push_back(e.path().filename().string());
    return names;
  }
  // Must stay before package, whose initializer uses its path.
  TempDir dir;
  fs::path root, package = dir.path() / "package.tar.gz";
};

TEST_F(InstallTree, ReplacesTheWholeTreeAndKeepsItsMode) {
  make_tar(package, tree("new program"));
  auto replaced = replace_install_tree(root, package);
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(read_file(root / "norvu"), "new program");
  // lib is a symbolic link to share, so this read works only if the link was unpacked as a link.
  EXPECT_EQ(read_file(root / "lib" / "notes.txt"), "new notes");
  EXPECT_FALSE(fs::exists(root / "old-only.txt"));
  struct stat st;
  ASSERT_EQ(::stat(root.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // Packed as 04755. The mask 07777 keeps the special bits, so a set-user-id bit that survived
  // would show up here.
  ASSERT_EQ(::stat((root / "norvu-install-helper").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "set-user-id is dropped";
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(InstallTree, RefusesUnsafeOrIncompletePackagesAndLeavesTheTreeAlone) {
  // Except for the last row, each one adds entries to a complete tree, so the refusal can only
  // come from what was added. In "through a link" neither name leaves the tree by itself: the
  // first entry makes a link to the outer folder and the second writes through it.
  struct Case {
    const char* name;
    std::vector<Entry> extra;
    bool drop_program = false;
  } cases[] = {
      {"parent path", {{"../escape.txt", "x"}}},
      {"nested parent path", {{"./share/../../escape.txt", "x"}}},
      {"absolute path", {{(dir.path() / "escape.txt").string(), "x"}}},
      {"through a link", {{"./out", "", AE_IFLNK, 0777, dir.path().string()}, {"./out/escape.txt", "x"}}},
      {"hard link", {{"./hard", "", AE_IFREG, 0644, "/etc/passwd", true}}},
      {"fifo", {{"./pipe", "", AE_IFIFO}}},
      {"no program", {}, true},
  };
  for (const auto& c : cases) {
    auto entries = tree("new program");
    // Position 1 in tree() is ./norvu.
    if (c.drop_program) entries.erase(entries.begin() + 1);
    entries.insert(entries.end(), c.extra.begin(), c.extra.end());
    make_tar(package, entries);
    EXPECT_FALSE(replace_install_tree(root, package)) << c.name;
    // A refusal must leave the old program readable, write nothing outside the tree and remove
    // whatever was unpacked next to it.
    EXPECT_EQ(read_file(root / "norvu"), "old program") << c.name;
    EXPECT_FALSE(fs::exists(dir.path() / "escape.txt")) << c.name;
    EXPECT_TRUE(leftovers().empty()) << c.name;
  }
  write_file(package, "not an archive");
  auto garbage = replace_install_tree(root, package);
  ASSERT_FALSE(garbage);
  EXPECT_TRUE(garbage.error().starts_with("the update package is not a readable archive")) << garbage.error();
}

TEST_F(InstallTree, RefusesAPackageThatUnpacksTooLarge) {
  auto entries = tree("new program");
  // 4096 equal bytes shrink to very little under gzip, so the limit has to count unpacked bytes
  // rather than the size of the archive.
  entries.push_back({"./big", std::string(4096, 'x')});
  make_tar(package, entries);
  fs::create_directories(dir.path() / "into");
  // Calls the unpacking step directly, since the limit is passed here, and into a folder that
  // exists already.
  auto r = extract_package(package, dir.path() / "into", ExtractLimits{.max_total_bytes = 1024});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the update package unpacks too large");
}

}  // namespace
}  // namespace norvu
