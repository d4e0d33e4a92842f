/*
 * Keeps the program's icon, desktop entries and scheme registration in the user's data and
 * configuration folders. ensure_scheme_handler installs the icon, then the application entry, then
 * the default-handler line that points to that entry, and stops at the first failure.
 * set_autostart_entry writes or removes a separate entry under autostart, and
 * autostart_entry_enabled reads it back. The files are the only state, so each call starts from
 * what is on disk.
 */
#include "platform/desktop_entries.h"

#include <glib.h>
#include <unistd.h>

#include <memory>
#include <system_error>

namespace norvu {

namespace {

namespace fs = std::filesystem;

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

constexpr const char* kGroup = "Desktop Entry";

// Takes ownership of the error and frees it, so the caller must not use it afterwards.
std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

KeyFile load(const fs::path& path) {
  KeyFile file(g_key_file_new());
  // Comments are kept because claim_scheme writes the user's own mimeapps.list back. A missing
  // file and an unreadable one both give null.
  if (!g_key_file_load_from_file(file.get(), path.c_str(), GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS), nullptr))
    return nullptr;
  return file;
}

std::string read_key(GKeyFile* file, const char* group, const char* key) {
  char* value = g_key_file_get_string(file, group, key, nullptr);
  // A missing key reads as empty text, the same as an empty value.
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

// Writes the key file whole: g_file_set_contents goes through a temporary file and a rename.
std::expected<void, std::string> save(GKeyFile* file, const fs::path& path) {
  std::error_code ec;
  // A folder that already exists is not an error here.
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected("Couldn't create " + path.parent_path().string() + ": " + ec.message());
  GError* error = nullptr;
  if (!g_key_file_save_to_file(file, path.c_str(), &error)) return std::unexpected(take_error(error));
  return {};
}

fs::path entry_path(const fs::path& folder, const EntryFacts& facts) { return folder / (facts.id + ".desktop"); }

// The file is named after the id that base_entry writes as Icon, so that an icon theme lookup by
// that name finds it.
fs::path icon_path(const DesktopDirs& dirs, const EntryFacts& facts) {
  return dirs.data / "icons" / "hicolor" / "128x128" / "apps" / (facts.id + ".png");
}

std::string exec_line(const EntryFacts& facts, std::string_view rest) {
  return desktop_exec_argument(facts.executable) + " " + std::string(rest);
}

KeyFile base_entry(const EntryFacts& facts) {
  KeyFile file(g_key_file_new());
  g_key_file_set_string(file.get(), kGroup, "Type", "Application");
  g_key_file_set_string(file.get(), kGroup, "Name", facts.name.c_str());
  g_key_file_set_string(file.get(), kGroup, "Comment", "Live call copilot");
  g_key_file_set_string(file.get(), kGroup, "Icon", facts.id.c_str());
  g_key_file_set_boolean(file.get(), kGroup, "Terminal", FALSE);
  return file;
}

// Makes the program the default handler of its scheme in mimeapps.list, unless one is chosen already.
std::expected<void, std::string> claim_scheme(const DesktopDirs& dirs, const EntryFacts& facts) {
  const fs::path path = dirs.config / "mimeapps.list";
  KeyFile file = load(path);
  if (!file) {
    if (fs::exists(path)) return {};  // unreadable: leave the user's file alone
    file.reset(g_key_file_new());
  }
  const std::string type = "x-scheme-handler/" + facts.scheme;
  // A handler chosen earlier, this program or another, is left as it is; a missing group counts as
  // no choice.
  if (g_key_file_has_key(file.get(), "Default Applications", type.c_str(), nullptr)) return {};
  const std::string id = facts.id + ".desktop";
  g_key_file_set_string(file.get(), "Default Applications", type.c_str(), id.c_str());
  return save(file.get(), path);
}

}  // namespace

// A variable that is set but empty counts as unset.
DesktopDirs DesktopDirs::from_environment() {
  const char* home = g_getenv("HOME");
  const fs::path home_dir = (home && *home) ? fs::path(home) : fs::path(g_get_home_dir());
  const char* data = g_getenv("XDG_DATA_HOME");
  const char* config = g_getenv("XDG_CONFIG_HOME");
  return {(data && *data) ? fs::path(data) : home_dir / ".local" / "share",
          (config && *config) ? fs::path(config) : home_dir / ".config"};
}

std::string desktop_exec_argument(std::string_view argument) {
  // Inside double quotes, '"', '`', '$' and '\' are escaped with a backslash; '%' is a field code
  // everywhere and is written twice.
  std::string quoted = "\"";
  // For example, /opt/a$b/50% becomes "/opt/a\$b/50%%", with the double quotes included.
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  return quoted + "\"";
}

// The link names the running program's file, whatever argv[0] or PATH say.
std::optional<std::string> own_executable() {
  std::error_code ec;
  const fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path.string();
}

std::expected<void, std::string> ensure_scheme_handler(const DesktopDirs& dirs, const EntryFacts& facts,
                                                       std::string_view icon_png) {
  // An icon already in place is not overwritten, and an empty `icon_png` skips the step.
  if (!icon_png.empty() && !fs::exists(icon_path(dirs, facts))) {
    std::error_code ec;
    fs::create_directories(icon_path(dirs, facts).parent_path(), ec);
    GError* error = nullptr;
    // If creating the folder fails, the write is skipped and `error` stays null, so the message
    // comes from `ec`; otherwise GLib's error is taken and freed.
    if (ec || !g_file_set_contents(icon_path(dirs, facts).c_str(), icon_png.data(),
                                   static_cast<gssize>(icon_png.size()), &error))
      return std::unexpected("Couldn't write the icon: " + (ec ? ec.message() : take_error(error)));
  }

  const fs::path path = entry_path(dirs.data / "applications", facts);
  const std::string exec = exec_line(facts, "%u");
  const std::string mime = "x-scheme-handler/" + facts.scheme + ";";
  if (KeyFile existing = load(path)) {
    // Only Exec and MimeType are compared, so a program that has moved gets a new entry. read_key
    // undoes the key file's escaping, which makes its result comparable with `exec`. claim_scheme
    // runs even when the entry is up to date, since mimeapps.list is a separate file and may lack
    // the line.
    if (read_key(existing.get(), kGroup, "Exec") == exec && read_key(existing.get(), kGroup, "MimeType") == mime)
      return claim_scheme(dirs, facts);
  }
  // Built afresh rather than edited, so other keys of an old entry are dropped.
  KeyFile file = base_entry(facts);
  g_key_file_set_string(file.get(), kGroup, "Exec", exec.c_str());
  g_key_file_set_string(file.get(), kGroup, "MimeType", mime.c_str());
  g_key_file_set_string(file.get(), kGroup, "Categories", "Office;");
  g_key_file_set_boolean(file.get(), kGroup, "NoDisplay", FALSE);
  if (auto saved = save(file.get(), path); !saved) return saved;
  return claim_scheme(dirs, facts);
}

std::optional<fs::path> installed_icon(const DesktopDirs& dirs, const EntryFacts& facts) {
  const fs::path path = icon_path(dirs, facts);
  if (!fs::exists(path)) return std::nullopt;
  return path;
}

std::expected<void, std::string> set_autostart_entry(const DesktopDirs& dirs, const EntryFacts& facts, bool enabled) {
  const fs::path path = entry_path(dirs.config / "autostart", facts);
  if (!enabled) {
    std::error_code ec;
    // Removing a file that is not there sets no error, so turning autostart off twice succeeds.
    fs::remove(path, ec);
    if (ec) return std::unexpected("Couldn't turn off start at log-in: " + ec.message());
    return {};
  }
  // Starting from a new key file drops a Hidden key or a disabled flag left in an old entry;
  // otherwise autostart_entry_enabled could still report false after turning it on.
  KeyFile file = base_entry(facts);
  g_key_file_set_string(file.get(), kGroup, "Exec", exec_line(facts, "--background").c_str());
  g_key_file_set_boolean(file.get(), kGroup, "X-GNOME-Autostart-enabled", TRUE);
  if (auto saved = save(file.get(), path); !saved)
    return std::unexpected("Couldn't turn on start at log-in: " + saved.error());
  return {};
}

// Without a readable entry autostart is off; with one it is on, unless Hidden is true or the GNOME
// flag is false.
bool autostart_entry_enabled(const DesktopDirs& dirs, const EntryFacts& facts) {
  KeyFile file = load(entry_path(dirs.config / "autostart", facts));
  if (!file) return false;
  const auto flag = [&file](const char* key, bool absent) {
    GError* error = nullptr;
    // GLib returns FALSE both for a stored false and for a failure, so only `error` tells them
    // apart. A missing or malformed value takes `absent`.
    const bool value = g_key_file_get_boolean(file.get(), kGroup, key, &error);
    if (error) {
      g_error_free(error);
      return absent;
    }
    return value;
  };
  return !flag("Hidden", false) && flag("X-GNOME-Autostart-enabled", true);
}

}  // namespace norvu
