/*
 * Finds a Python interpreter on a search path, works out which standard library belongs to it and
 * lists the mounts a sandbox needs for both. Each step feeds the next: the resolved executable
 * gives the prefix, and the prefix gives the library folder to mount. Everything is read from the
 * file system without starting the interpreter, and a layout that does not point to exactly one
 * library gives no install.
 */
#include "interview_runner/python_runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>

namespace norvu {

namespace fs = std::filesystem;

namespace {

// Besides being executable, the file must be readable and start with the ELF magic, so a wrapper
// script named python3 is passed over.
bool is_elf_executable(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<char, 4> magic{};
  const bool elf = read(fd, magic.data(), magic.size()) == 4 && std::memcmp(magic.data(), "\x7f" "ELF", 4) == 0;
  close(fd);
  return elf;
}

std::optional<std::string> resolved(const std::string& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return real.string();
}

// lstat does not follow a link in the last path component, so a link to a folder does not count.
bool is_folder(const fs::path& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<std::string> find_python_executable(std::string_view path) {
  std::size_t start = 0;
  // For "/a:/b" the starts are 0, 3 and then 6, which is past the size of 5 and ends the loop. The
  // min turns "no colon found" into the end of the path.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string folder(path.substr(start, end - start));
    start = end + 1;
    // An empty or relative entry names a folder relative to wherever the program happens to run.
    if (folder.empty() || folder.front() != '/') continue;
    for (const char* name : {"python3", "python"}) {
      // Resolving links often turns a plain python3 into a versioned name such as python3.11,
      // which lets the library be told from the name alone.
      const auto real = resolved(folder + "/" + name);
      if (real && is_elf_executable(*real)) return real;
    }
  }
  return std::nullopt;
}

// For "/usr/bin/python3.11" the prefix is /usr, and /usr/lib/python3.11 is taken if it holds
// os.py.
std::optional<PythonInstall> locate_python_install(const std::string& executable) {
  const fs::path exe(executable);
  const fs::path prefix = exe.parent_path().parent_path();
  // An executable directly under "/" has no folder above its own to serve as prefix.
  if (exe.parent_path().empty() || prefix == exe.parent_path()) return std::nullopt;
  static const std::regex versioned(R"(python(\d+\.\d+))");
  std::smatch match;
  // Must be a named string, because the match keeps iterators into it.
  const std::string name = exe.filename().string();
  std::vector<PythonInstall> found;
  for (const char* lib : {"lib", "lib64"}) {
    const fs::path lib_folder = prefix / lib;
    std::vector<std::string> candidates;
    if (std::regex_match(name, match, versioned)) {
      candidates.push_back("python" + match[1].str());
    } else {
      std::error_code ec;
      // With the error code, a missing library folder gives an empty loop instead of an exception.
      for (const auto& entry : fs::directory_iterator(lib_folder, ec)) {
        const std::string child = entry.path().filename().string();
        if (std::regex_match(child, versioned)) candidates.push_back(child);
      }
    }
    for (const std::string& candidate : candidates) {
      const fs::path stdlib = lib_folder / candidate;
      if (is_folder(stdlib) && fs::is_regular_file(stdlib / "os.py"))
        found.push_back({executable, lib_folder.string(), stdlib.string()});
    }
  }
  // An unversioned binary beside several standard libraries: which one it uses cannot be told here.
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

std::vector<SandboxMount> python_mounts(const PythonInstall& install) {
  // Both are mounted at their outside paths, so the interpreter finds its library where it expects
  // it.
  std::vector<SandboxMount> mounts = {
      {SandboxMount::Kind::ReadOnly, install.lib_folder, install.lib_folder},
      {SandboxMount::Kind::ReadOnly, install.executable, install.executable},
  };
  // Debian's interpreter also looks in /usr/local/lib/pythonX.Y and /usr/lib/python3.
  std::set<std::string> roots = {install.lib_folder, "/usr/lib", "/usr/lib64", "/usr/local/lib", "/usr/local/lib64"};
  // The set drops duplicates: with /usr/lib as the library folder, four roots are searched instead
  // of five.
  for (const std::string& root : roots) {
    std::error_code ec;
    std::vector<fs::path> hidden;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
      if (!entry.path().filename().string().starts_with("python") || !is_folder(entry.path())) continue;
      for (const char* packages : {"site-packages", "dist-packages"})
        if (is_folder(entry.path() / packages)) hidden.push_back(entry.path() / packages);
    }
    // Directory order is unspecified; sorting keeps the mount list the same from run to run.
    std::sort(hidden.begin(), hidden.end());
    // These cover package folders inside the library mounted above, so they are listed after it.
    for (const fs::path& path : hidden) mounts.push_back({SandboxMount::Kind::Empty, "", path.string()});
  }
  return mounts;
}

}  // namespace norvu
