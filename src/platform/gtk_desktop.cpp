#include "platform/gtk_desktop.h"

#include <gio/gdesktopappinfo.h>

#include "platform/notifications.h"

namespace norvu {

namespace {

std::expected<void, std::string> launch_default(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string text = error ? error->message : "no application handles it";
  if (error) g_error_free(error);
  return std::unexpected(text);
}

// "settings:sound" stands for the desktop's sound settings, which have no address of their own: the
// first sound settings application that is installed is started.
std::expected<void, std::string> open_sound_settings() {
  for (const char* id : {"gnome-sound-panel.desktop", "org.pulseaudio.pavucontrol.desktop", "pavucontrol.desktop",
                         "kcm_pulseaudio.desktop", "xfce4-pulseaudio-plugin.desktop"}) {
    GDesktopAppInfo* info = g_desktop_app_info_new(id);
    if (info == nullptr) continue;
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
    if (error) g_error_free(error);
    if (launched) return {};
  }
  return std::unexpected("no sound settings application is installed");
}

}  // namespace

std::expected<void, std::string> GtkDesktop::create_tray(const std::string& icon, const std::vector<TrayItem>& items,
                                                         Tray::Clicked clicked) {
  auto tray = Tray::create("norvu", icon, items, std::move(clicked));
  if (!tray) return std::unexpected(tray.error());
  tray_ = std::move(*tray);
  return {};
}

std::expected<void, std::string> GtkDesktop::set_tray_menu(const std::vector<TrayItem>& items) {
  if (!tray_) return {};
  return tray_->set_menu(items);
}

std::expected<void, std::string> GtkDesktop::set_tray_tooltip(const std::string& text) {
  if (tray_) tray_->set_tooltip(text);
  return {};
}

std::expected<void, std::string> GtkDesktop::open_uri(const std::string& uri) {
  if (uri == "settings:sound") return open_sound_settings();
  return launch_default(uri);
}

std::expected<void, std::string> GtkDesktop::notify(const std::string& title, const std::string& body) {
  return send_notification(app_, title, body);
}

std::expected<void, std::string> GtkDesktop::set_autostart(bool enabled) {
  return set_autostart_entry(DesktopDirs::from_environment(), facts_, enabled);
}

bool GtkDesktop::autostart_enabled() const {
  return autostart_entry_enabled(DesktopDirs::from_environment(), facts_);
}

}  // namespace norvu
