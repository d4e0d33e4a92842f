#pragma once
#include <gio/gio.h>

#include <memory>
#include <string>

#include "desktop/desktop_host.h"
#include "platform/desktop_entries.h"
#include "platform/tray.h"

namespace norvu {

// The desktop facilities on a Linux desktop: a status-notifier tray icon, GIO's default handlers,
// GNotification and XDG autostart entries.
class GtkDesktop final : public DesktopHost {
 public:
  explicit GtkDesktop(EntryFacts facts) : facts_(std::move(facts)) {}

  void attach(GApplication* app) { app_ = app; }
  // Builds the tray icon; `icon` is a file path or an icon name.
  std::expected<void, std::string> create_tray(const std::string& icon, const std::vector<TrayItem>& items,
                                               Tray::Clicked clicked);
  const EntryFacts& facts() const { return facts_; }

  bool has_tray() const override { return tray_ != nullptr; }
  std::expected<void, std::string> set_tray_menu(const std::vector<TrayItem>& items) override;
  std::expected<void, std::string> set_tray_tooltip(const std::string& text) override;
  std::expected<void, std::string> open_uri(const std::string& uri) override;
  std::expected<void, std::string> notify(const std::string& title, const std::string& body) override;
  std::expected<void, std::string> set_autostart(bool enabled) override;
  bool autostart_enabled() const override;

 private:
  EntryFacts facts_;
  GApplication* app_ = nullptr;
  std::unique_ptr<Tray> tray_;
};

}  // namespace norvu
