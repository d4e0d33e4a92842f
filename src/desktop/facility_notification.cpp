/*
 * Shows notifications for pages through the DesktopHost and brings a later click back to the page
 * that asked. The permission commands answer with constants and need no desktop.
 */
#include "app_services.h"
#include "bridge/dispatcher.h"
#include "desktop/desktop.h"
#include "desktop/facility_commands.h"
#include "desktop/launch.h"

namespace norvu {

void register_notification_facility(CommandTable& facilities) {
  facilities.add_main("plugin:notification|notify", [](const Args& args, CallContext& call) -> CommandResult {
    auto title = args.get<std::string>("title");
    if (!title) return std::unexpected(title.error());
    // A missing body is shown as empty text, but a body of the wrong type ends the call.
    auto body = args.optional<std::string>("body");
    if (!body) return std::unexpected(body.error());
    // Tested after the arguments, so a malformed call gets its argument error even when there is
    // no desktop.
    if (call.app->desktop == nullptr) return std::unexpected(kUnavailable);
    if (auto shown = call.app->desktop->host.notify(*title, body->value_or("")); !shown)
      return std::unexpected(shown.error());
    return nullptr;
  });
  // The program's notifications need no consent of the user: the permission reads granted.
  facilities.add_main("plugin:notification|is_permission_granted",
                      [](const Args&, CallContext&) -> CommandResult { return true; });
  // Answers a word, where the query above answers a boolean.
  facilities.add_main("plugin:notification|request_permission",
                      [](const Args&, CallContext&) -> CommandResult { return "granted"; });
}

void notification_clicked(AppServices& app, const std::string& window, const std::optional<std::string>& tag) {
  show_main_window(app);
  // The event goes to the window that showed the notification, which need not be the main window
  // raised just before. Both branches are made Json so the conditional has one type, and the "tag"
  // key is present even when its value is null.
  app.events.emit_to(window, "notification-clicked", {{"tag", tag ? Json(*tag) : Json(nullptr)}});
}

}  // namespace norvu
