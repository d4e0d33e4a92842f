/*
 * Keeps the record of which window listens to which event, and releases waiting deep links once
 * the main page can hear them.
 */
#include "desktop/facility_listen.h"

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "desktop/desktop.h"

namespace norvu {

void register_listen_facility(CommandTable& facilities) {
  facilities.add_main("plugin:event|listen", [](const Args& args, CallContext& call) -> CommandResult {
    auto event = args.get<std::string>("event");
    if (!event) return std::unexpected(event.error());
    Desktop* desktop = call.app->desktop;
    // A missing desktop still counts as success, so a page can set up its listeners without
    // handling an error.
    if (desktop == nullptr) return nullptr;
    desktop->listeners.listen(call.window, *event);
    // The flush comes after the listener is recorded, so "main" already counts as hearing
    // "deep-link" when the inbox is emptied. Other windows asking for the same event do not
    // trigger it.
    if (call.window == "main" && *event == "deep-link") desktop->deep_links.flush(*call.app);
    return nullptr;
  });
  facilities.add_main("plugin:event|unlisten", [](const Args& args, CallContext& call) -> CommandResult {
    auto event = args.get<std::string>("event");
    if (!event) return std::unexpected(event.error());
    if (call.app->desktop) call.app->desktop->listeners.unlisten(call.window, *event);
    return nullptr;
  });
}

}  // namespace norvu
