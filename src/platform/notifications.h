#pragma once
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <string>

namespace norvu {

// Shows a desktop notification in the application's name.
std::expected<void, std::string> send_notification(GApplication* app, const std::string& title,
                                                   const std::string& body);

// The pages' standard notifications: permission reads granted for our own origin without asking, and
// each notification a page shows goes to the desktop as the application's own.
void allow_page_notifications(WebKitWebContext* context, const char* origin);
void forward_page_notifications(WebKitWebView* view, GApplication* app);

}  // namespace norvu
