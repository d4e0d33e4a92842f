#pragma once
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace norvu {

// The page whose notification it was: its window's label and the tag the page gave it, if any.
struct NotificationSource {
  std::string window;
  std::optional<std::string> tag;
};

// Shows a desktop notification in the application's name. A notification from a page is clicked through
// the application's "notification-clicked" action, which install_notification_clicks adds.
std::expected<void, std::string> send_notification(GApplication* app, const std::string& title,
                                                   const std::string& body,
                                                   const std::optional<NotificationSource>& source = std::nullopt);

// Runs `clicked` on the main thread with the page of each notification the user clicks.
using NotificationClicked = std::function<void(const NotificationSource& source)>;
void install_notification_clicks(GApplication* app, NotificationClicked clicked);

// The pages' standard notifications: permission reads granted for our own origin without asking, and
// each notification a page shows goes to the desktop as the application's own, its click back to the
// page of `window`.
void allow_page_notifications(WebKitWebContext* context, const char* origin);
void forward_page_notifications(WebKitWebView* view, GApplication* app, const std::string& window);

}  // namespace norvu
