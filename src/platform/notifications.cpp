#include "platform/notifications.h"

namespace norvu {

std::expected<void, std::string> send_notification(GApplication* app, const std::string& title,
                                                   const std::string& body) {
  if (app == nullptr || !g_application_get_is_registered(app))
    return std::unexpected("Notifications are unavailable");
  GNotification* notification = g_notification_new(title.c_str());
  if (!body.empty()) g_notification_set_body(notification, body.c_str());
  g_application_send_notification(app, nullptr, notification);
  g_object_unref(notification);
  return {};
}

void allow_page_notifications(WebKitWebContext* context, const char* origin) {
  WebKitSecurityOrigin* own = webkit_security_origin_new_for_uri(origin);
  GList* allowed = g_list_append(nullptr, own);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(own);
}

void forward_page_notifications(WebKitWebView* view, GApplication* app) {
  g_signal_connect(view, "show-notification",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNotification* notification, gpointer data) -> gboolean {
                     const char* title = webkit_notification_get_title(notification);
                     const char* body = webkit_notification_get_body(notification);
                     (void)send_notification(static_cast<GApplication*>(data), title ? title : "", body ? body : "");
                     return TRUE;
                   }),
                   app);
}

}  // namespace norvu
