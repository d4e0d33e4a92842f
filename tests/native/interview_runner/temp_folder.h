/*
 * Gives a test a throwaway folder and helpers to write and read whole files in it; the slash
 * operator builds the paths those helpers take.
 */
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

// A private folder under /tmp for one test, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = "/tmp/norvu-runner-test.XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs this writable string, not a
    // literal.
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // Tests make unreadable folders on purpose.
    std::error_code ec;
    // A folder is opened up before the increment tries to enter it. Links are skipped because
    // chmod would change their target, which may lie outside.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void write_file(const std::string& path, const std::string& content, unsigned mode = 0644) {
  std::ofstream(path, std::ios::binary) << content;
  // Set after writing, so a mode without write permission cannot block the content.
  chmod(path.c_str(), mode);
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
