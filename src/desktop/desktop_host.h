#pragma once
#include <expected>
#include <string>
#include <vector>

#include "desktop/tray_menu.h"

namespace norvu {

// The desktop facilities beside the windows: the tray icon, the default URI handler, notifications and
// start at log-in. The platform layer implements it, tests use a fake. Main thread only.
class DesktopHost {
 public:
  virtual ~DesktopHost() = default;
  // False while the program has no tray icon; then menu changes are skipped.
  virtual bool has_tray() const = 0;
  virtual std::expected<void, std::string> set_tray_menu(const std::vector<TrayItem>& items) = 0;
  virtual std::expected<void, std::string> set_tray_tooltip(const std::string& text) = 0;
  // Hands an address to the desktop's default handler for its scheme.
  virtual std::expected<void, std::string> open_uri(const std::string& uri) = 0;
  virtual std::expected<void, std::string> notify(const std::string& title, const std::string& body) = 0;
  // The autostart entry that starts the program with "--background" at log-in.
  virtual std::expected<void, std::string> set_autostart(bool enabled) = 0;
  virtual bool autostart_enabled() const = 0;
};

}  // namespace norvu
