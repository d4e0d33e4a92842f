/*
 * Sends desktop notifications through the GApplication and brings clicks on them back as a window
 * label and tag. A page's notification arrives in on_show_notification, which adds the window
 * label and calls send_notification; that packs both into the target of the click action. When the
 * user clicks, on_click unpacks them and calls the installed handler. The "(ss)" signature and the
 * empty string for a missing tag must agree on both sides.
 */
#include "platform/notifications.h"

namespace norvu {

namespace {

// The application's actions are described over the session bus, whose signatures have no maybe type: the
// target is (window, tag) with "" for no tag.
constexpr const char* kClickAction = "notification-clicked";

// One is allocated per connected view and freed by drop_forward when the signal connection goes.
// It holds app without a reference, so the application has to outlive the connection.
struct PageForward {
  GApplication* app;
  std::string window;
};

void on_click(GSimpleAction*, GVariant* target, gpointer data) {
  const char* window = nullptr;
  const char* tag = nullptr;
  // The "&s" form borrows the strings from the variant, so they are copied into the
  // NotificationSource rather than freed here.
  g_variant_get(target, "(&s&s)", &window, &tag);
  (*static_cast<NotificationClicked*>(data))(
      NotificationSource{window, *tag ? std::optional<std::string>(tag) : std::nullopt});
}

void drop_clicked(gpointer data, GClosure*) { delete static_cast<NotificationClicked*>(data); }

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  const auto* forward = static_cast<PageForward*>(data);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  const char* tag = webkit_notification_get_tag(notification);
  NotificationSource source{forward->window, tag && *tag ? std::optional<std::string>(tag) : std::nullopt};
  (void)send_notification(forward->app, title ? title : "", body ? body : "", source);
  // TRUE tells WebKit the notification is handled, so it shows none of its own, even if sending
  // failed.
  return TRUE;
}

void drop_forward(gpointer data, GClosure*) { delete static_cast<PageForward*>(data); }

}  // namespace

std::expected<void, std::string> send_notification(GApplication* app, const std::string& title,
                                                   const std::string& body,
                                                   const std::optional<NotificationSource>& source) {
  if (app == nullptr || !g_application_get_is_registered(app))
    return std::unexpected("Notifications are unavailable");
  GNotification* notification = g_notification_new(title.c_str());
  if (!body.empty()) g_notification_set_body(notification, body.c_str());
  if (source)
    g_notification_set_default_action_and_target_value(
        notification, (std::string("app.") + kClickAction).c_str(),
        g_variant_new("(ss)", source->window.c_str(), source->tag ? source->tag->c_str() : ""));
  // Without an id, a later notification does not replace this one.
  g_application_send_notification(app, nullptr, notification);
  g_object_unref(notification);
  return {};
}

void install_notification_clicks(GApplication* app, NotificationClicked clicked) {
  GSimpleAction* action = g_simple_action_new(kClickAction, G_VARIANT_TYPE("(ss)"));
  g_signal_connect_data(action, "activate", G_CALLBACK(on_click), new NotificationClicked(std::move(clicked)),
                        drop_clicked, GConnectFlags(0));
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  // The action map holds its own reference, so this drops only ours.
  g_object_unref(action);
}

void allow_page_notifications(WebKitWebContext* context, const char* origin) {
  WebKitSecurityOrigin* own = webkit_security_origin_new_for_uri(origin);
  GList* allowed = g_list_append(nullptr, own);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  // Frees the list nodes only; the origin has its own reference to release.
  g_list_free(allowed);
  webkit_security_origin_unref(own);
}

void forward_page_notifications(WebKitWebView* view, GApplication* app, const std::string& window) {
  g_signal_connect_data(view, "show-notification", G_CALLBACK(on_show_notification), new PageForward{app, window},
                        drop_forward, GConnectFlags(0));
}

}  // namespace norvu
