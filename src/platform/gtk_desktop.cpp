/*
 * Carries out desktop requests by passing them to the tray, the launcher, notifications and the
 * autostart entries. The tray is optional, and autostart state is not kept here but looked up on
 * each call.
 */
#include "platform/gtk_desktop.h"

#include <gio/gdesktopappinfo.h>

#include "platform/notifications.h"
#include "platform/user_launch.h"

namespace norvu {

namespace {

// "settings:sound" stands for the desktop's sound settings, which have no address of their own: the
// first sound settings application that is installed is started.
std::expected<void, std::string> open_sound_settings() {
  // Order is preference: an entry that is missing or fails to start gives way to the next, and the
  // first that starts ends the search.
  for (const char* id : {"gnome-sound-panel.desktop", "org.pulseaudio.pavucontrol.desktop", "pavucontrol.desktop",
                         "kcm_pulseaudio.desktop", "xfce4-pulseaudio-plugin.desktop"}) {
    GDesktopAppInfo* info = g_desktop_app_info_new(id);
    if (info == nullptr) continue;
    const bool launched = start_with_user_environment(G_APP_INFO(info)).has_value();
    g_object_unref(info);
    if (launched) return {};
  }
  return std::unexpected("no sound settings application is installed");
}

}  // namespace

std::expected<void, std::string> GtkDesktop::create_tray(const std::string& icon, const std::vector<TrayItem>& items,
                                                         Tray::Clicked clicked) {
  auto tray = Tray::create("norvu", icon, items, std::move(clicked));
  if (!tray) return std::unexpected(tray.error());
  // Replaced only once the new tray exists, so a failed creation leaves the earlier one in place.
  tray_ = std::move(*tray);
  return {};
}

// Without a tray this succeeds and does nothing, so callers need not check has_tray first; the
// tooltip follows the same rule.
std::expected<void, std::string> GtkDesktop::set_tray_menu(const std::vector<TrayItem>& items) {
  if (!tray_) return {};
  return tray_->set_menu(items);
}

std::expected<void, std::string> GtkDesktop::set_tray_tooltip(const std::string& text) {
  if (tray_) tray_->set_tooltip(text);
  return {};
}

std::expected<void, std::string> GtkDesktop::open_uri(const std::string& uri) {
  // Matched whole, before the default handler sees it.
  if (uri == "settings:sound") return open_sound_settings();
  return open_with_user_environment(uri);
}

std::expected<void, std::string> GtkDesktop::notify(const std::string& title, const std::string& body) {
  // `app_` is null until attach, which GtkApp calls at the first start, before it creates the
  // windows.
  return send_notification(app_, title, body);
}

std::expected<void, std::string> GtkDesktop::set_autostart(bool enabled) {
  return set_autostart_entry(DesktopDirs::from_environment(), facts_, enabled);
}

bool GtkDesktop::autostart_enabled() const {
  return autostart_entry_enabled(DesktopDirs::from_environment(), facts_);
}

}  // namespace norvu
