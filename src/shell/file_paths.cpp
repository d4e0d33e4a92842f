#include "shell/file_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace norvu {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> data_directory() {
  // The XDG rules: an unset, empty or relative XDG_DATA_HOME means ~/.local/share.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return fs::path(xdg) / "Norvu";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return fs::path(home) / ".local" / "share" / "Norvu";
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return fs::path(found->pw_dir) / ".local" / "share" / "Norvu";
  return std::unexpected("unknown path");
}

namespace {

bool is_drive_designator(std::string_view part) {
  const auto ascii_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return part.size() >= 2 && ascii_letter(part[0]) && part[1] == ':';
}

bool is_within(const fs::path& candidate, const fs::path& base) {
  const std::string& c = candidate.native();
  const std::string& b = base.native();
  return c == b || (c.size() > b.size() && c.starts_with(b) && (b.ends_with('/') || c[b.size()] == '/'));
}

// Walks the accepted components from the data folder and checks that every link met on the way leads to a
// place inside it. Where the walk reaches a name that does not exist (or a dangling link) nothing further can
// be a link, and the operation itself creates or replaces names only inside the folder.
bool stays_inside(const fs::path& data_dir, const std::vector<std::string_view>& parts) {
  std::error_code ec;
  const fs::path base = fs::canonical(data_dir, ec);
  if (ec) return true;
  fs::path current = data_dir;
  for (std::string_view part : parts) {
    current /= part;
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) return true;
    if (!S_ISLNK(st.st_mode)) continue;
    const fs::path target = fs::canonical(current, ec);
    if (ec) return true;
    if (!is_within(target, base)) return false;
  }
  return true;
}

}  // namespace

std::expected<fs::path, std::string> resolve_data_path(const fs::path& data_dir, std::string_view data_path) {
  const auto refused = [&] { return std::unexpected("path not allowed: " + std::string(data_path)); };
  // A NUL byte would silently cut the name short at the system call.
  if (data_path.find('\0') != std::string_view::npos) return refused();
  if (!data_path.empty() && (data_path.front() == '/' || data_path.front() == '\\')) return refused();

  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= data_path.size()) {
    std::size_t end = data_path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = data_path.size();
    const std::string_view part = data_path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." || is_drive_designator(part)) return refused();
    parts.push_back(part);
  }

  fs::path resolved = data_dir;
  for (std::string_view part : parts) resolved /= part;
  if (!stays_inside(data_dir, parts)) return refused();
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
