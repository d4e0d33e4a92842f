#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace norvu {

// Where the desktop looks for a user's entries; read from the environment on every call.
struct DesktopDirs {
  std::filesystem::path data;    // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path config;  // $XDG_CONFIG_HOME, else ~/.config
  static DesktopDirs from_environment();
};

// What the entries say about the program.
struct EntryFacts {
  std::string id;          // "com.getnorvu.norvu": the entry's file name without ".desktop", and the icon name
  std::string name;        // "Norvu"
  std::string scheme;      // the deep-link scheme, "norvu"
  std::string executable;  // absolute path of the program
};

// One Exec argument, quoted as desktop entries want it (before the key file's own escaping).
std::string desktop_exec_argument(std::string_view argument);

// The program's own path, from /proc/self/exe.
std::optional<std::string> own_executable();

// The entry that makes the desktop hand "<scheme>:" links to the program, plus its icon, written when
// missing or when it names another executable; the program becomes the scheme's default handler unless
// the user chose another.
std::expected<void, std::string> ensure_scheme_handler(const DesktopDirs& dirs, const EntryFacts& facts,
                                                       std::string_view icon_png);

// The path of the installed icon, when there is one.
std::optional<std::filesystem::path> installed_icon(const DesktopDirs& dirs, const EntryFacts& facts);

// The XDG autostart entry that starts the program with "--background" at log-in.
std::expected<void, std::string> set_autostart_entry(const DesktopDirs& dirs, const EntryFacts& facts, bool enabled);
// On when the entry exists and the desktop has not been told to skip it.
bool autostart_entry_enabled(const DesktopDirs& dirs, const EntryFacts& facts);

}  // namespace norvu
