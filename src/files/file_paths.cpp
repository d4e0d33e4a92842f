#include "files/file_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "files/data_tree.h"

namespace norvu {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> home_directory() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return fs::path(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return fs::path(found->pw_dir);
  return std::unexpected("unknown path");
}

std::expected<fs::path, std::string> data_directory() {
  // The XDG rules: an unset, empty or relative XDG_DATA_HOME means ~/.local/share.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return fs::path(xdg) / "Norvu";
  auto home = home_directory();
  if (!home) return std::unexpected(home.error());
  return *home / ".local" / "share" / "Norvu";
}

namespace {

// Whether any component that exists is a link: the string form of a data path (shown to the file manager)
// obeys the same rule as the commands' walks, which never pass a link.
bool passes_a_link(const fs::path& data_dir, const std::vector<std::string>& parts) {
  fs::path current = data_dir;
  for (const std::string& part : parts) {
    current /= part;
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

}  // namespace

std::expected<fs::path, std::string> resolve_data_path(const fs::path& data_dir, std::string_view data_path) {
  auto parts = data_path_parts(data_path);
  if (!parts) return std::unexpected(parts.error());
  if (passes_a_link(data_dir, *parts)) return std::unexpected("path not allowed: " + std::string(data_path));
  fs::path resolved = data_dir;
  for (const std::string& part : *parts) resolved /= part;
  return resolved;
}

fs::path temporary_path_for(const fs::path& target) {
  const std::string name = target.filename().native();
  const std::size_t dot = name.rfind('.');
  // A name whose only dot is its first character (".hidden") has no extension.
  const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  return target.parent_path() / (stem + std::string(kTemporarySuffix));
}

std::string system_error_text(int error) {
  return std::generic_category().message(error) + " (os error " + std::to_string(error) + ")";
}

std::string system_error_text(const std::error_code& error) {
  // std::filesystem reports system errors in the generic or system category; both carry the errno value.
  return system_error_text(error.value());
}

}  // namespace norvu
