/*
 * Covers the way from a PATH string to the mounts of a sandbox. find_python_executable picks an
 * interpreter, locate_python_install finds the standard library that belongs to it, and
 * python_mounts lists what a run may see. The tests build small folder trees under a temporary
 * root, with links to real binaries or empty files as interpreters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "interview_runner/python_runtime.h"
#include "temp_folder.h"

namespace norvu {
namespace {

namespace fs = std::filesystem;

// Two distinct real binaries stand in for interpreters: the search looks at the file, not the version.
const std::string kElfA = fs::canonical("/bin/true").string();
// Canonical because the search returns a path with its links resolved; where /bin is itself a
// link, the plain "/bin/false" would not compare equal.
const std::string kElfB = fs::canonical("/bin/false").string();

class PythonSearch : public ::testing::Test {
 protected:
  std::string folder(const std::string& name) {
    const std::string path = root / name;
    fs::create_directories(path);
    return path;
  }
  // A relative target is resolved from the folder holding the link, as for any symbolic link.
  void link(const std::string& target, const std::string& path) { fs::create_symlink(target, path); }
  TempFolder root;
};

TEST_F(PythonSearch, SkipsShimsWrapperScriptsAndRelativeEntriesAndResolvesLinks) {
  const std::string shims = folder("shims"), wrapper = folder("wrapper"), chain = folder("chain"), later = folder("later");
  // Executable, so the script content is what rules these two out. The wrapper below is the
  // reverse: it starts with the ELF mark but lacks the execute bit.
  write_file(shims + "/python3", "#!/bin/sh\nexec python3.11 \"$@\"\n", 0755);
  write_file(shims + "/python", "#!/bin/sh\n", 0755);
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x7f
  // escape.
  write_file(wrapper + "/python3", "\x7f" "ELF but not executable", 0644);
  link("python3.9", chain + "/python3");
  link(kElfA, chain + "/python3.9");
  link(kElfB, later + "/python3");
  // Every unusable entry stands before `chain`, including the empty one made by the leading colon.
  // `later` holds a different valid binary, so skipping too much would give kElfB.
  const std::string path = ":relative/bin:" + shims + ":" + root / "missing" + ":" + wrapper + ":" + chain + ":" + later;
  EXPECT_EQ(find_python_executable(path), kElfA);
}

TEST_F(PythonSearch, TakesPython3BeforePythonAndTheEarlierFolderFirst) {
  const std::string both = folder("both"), only_python = folder("only_python");
  link(kElfA, both + "/python");
  link(kElfB, both + "/python3");
  link(kElfA, only_python + "/python");
  EXPECT_EQ(find_python_executable(both + ":" + only_python), kElfB);
  // Folder order outranks name order: the plain `python` in the first folder wins although the
  // second has a `python3`.
  EXPECT_EQ(find_python_executable(only_python + ":" + both), kElfA);
  EXPECT_EQ(find_python_executable(""), std::nullopt);
  EXPECT_EQ(find_python_executable(root / "nothing" + ":/nonexistent"), std::nullopt);
}

TEST_F(PythonSearch, FindsTheStandardLibraryBesideTheInterpreter) {
  const std::string bin = folder("prefix/bin");
  folder("prefix/lib/python3.12/site-packages");
  folder("prefix/lib/python3.11");
  write_file(root / "prefix/lib/python3.12/os.py", "");
  write_file(bin + "/python3.12", "", 0755);
  write_file(bin + "/python3", "", 0755);
  write_file(bin + "/python3.11", "", 0755);

  // The version in the file name selects prefix/lib/python3.12 from prefix/bin. The files are
  // empty, so the answer rests on names and the presence of os.py.
  const auto versioned = locate_python_install(bin + "/python3.12");
  ASSERT_TRUE(versioned);
  EXPECT_EQ(versioned->stdlib, root / "prefix/lib/python3.12");
  EXPECT_EQ(versioned->lib_folder, root / "prefix/lib");
  // One standard library with os.py: an unversioned binary takes it.
  const auto plain = locate_python_install(bin + "/python3");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->stdlib, root / "prefix/lib/python3.12");
  // python3.11 has a folder but no os.py in it.
  EXPECT_FALSE(locate_python_install(bin + "/python3.11"));

  const auto mounts = python_mounts(*versioned);
  // The library is visible in the sandbox, but an empty mount covers site-packages, so installed
  // third-party modules cannot be imported.
  const auto hidden = std::find_if(mounts.begin(), mounts.end(), [&](const SandboxMount& m) {
    return m.kind == SandboxMount::Kind::Empty && m.target == root / "prefix/lib/python3.12/site-packages";
  });
  EXPECT_NE(hidden, mounts.end());
  EXPECT_EQ(mounts[1].target, versioned->executable);
  EXPECT_EQ(mounts[1].kind, SandboxMount::Kind::ReadOnly);
}

TEST_F(PythonSearch, AnUnversionedBinaryBesideTwoLibrariesIsNotGuessed) {
  const std::string bin = folder("prefix/bin");
  for (const char* version : {"python3.11", "python3.12"}) {
    folder("prefix/lib/" + std::string(version));
    write_file(root / ("prefix/lib/" + std::string(version) + "/os.py"), "");
  }
  write_file(bin + "/python3", "", 0755);
  // With a single complete library the same name is resolved; with two, a choice could pair the
  // binary with the wrong version, so there is no result.
  EXPECT_FALSE(locate_python_install(bin + "/python3"));
}

}  // namespace
}  // namespace norvu
