#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace norvu {

class CommandTable;
struct AppServices;
struct SecurityPolicy;

inline constexpr const char* kUnavailable = "This desktop facility is unavailable";

// "plugin:opener|open_url" {url, calendarLink?}: opens an address in the desktop's default handler,
// within the URL scope that the permission tables give the calling window; a calendar link must also
// be a joinable link (join_links.h).
void register_opener_facility(CommandTable& facilities);

// Whether `window`'s page may have `url` opened outside the program. The scope is matched against the
// URL as parsed, with any user info set aside, so "http://localhost:1@elsewhere/" counts as elsewhere.
bool opener_admits(const SecurityPolicy& policy, std::string_view window, std::string_view url);

// "plugin:autostart|enable", "disable", "is_enabled": start at log-in with "--background".
void register_autostart_facility(CommandTable& facilities);

// "plugin:notification|notify" {title, body}, "is_permission_granted", "request_permission".
void register_notification_facility(CommandTable& facilities);

// The user clicked a notification that `window`'s page showed: that page hears "notification-clicked"
// {tag} (null when it gave none), and the main window comes forward.
void notification_clicked(AppServices& app, const std::string& window, const std::optional<std::string>& tag);

}  // namespace norvu
