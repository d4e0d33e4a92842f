/*
 * Connects the tray to the rest of the program. A menu sent by the page is read, turned into rows
 * and given to the desktop host; a click comes back as a row id and leaves as a "tray-action"
 * event. Quit takes its own path, because the page may be unable to answer.
 */
#include "desktop/tray_commands.h"

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "desktop/desktop.h"
#include "desktop/launch.h"
#include "desktop/tray_menu.h"

namespace norvu {

namespace {

// The page quits by itself through quit_app. When its web process died or hangs, or it does not listen
// for "quit-requested", nobody would: then the program ends here.
void quit_from_tray(AppServices& app) {
  if (!app.windows.exists("main")) {
    app.windows.request_exit(0);
    return;
  }
  app.events.emit_all("quit-requested", nullptr);
  // The callback keeps this pointer, so the services must outlive the wait for the answer.
  AppServices* services = &app;
  app.windows.probe_page("main", kQuitAnswerMs, [services](bool answered) {
    // Read when the probe finishes, not when Quit was clicked: a page that answers but has no
    // listener for the event by then still leads to the exit.
    const bool heard = services->desktop && services->desktop->listeners.listening("main", "quit-requested");
    if (!answered || !heard)
      services->windows.request_exit(0);
  });
}

}  // namespace

void register_tray_commands(CommandTable& table) {
  table.add_main("update_tray", [](const Args& args, CallContext& call) -> CommandResult {
    auto value = args.get<Json>("menu");
    if (!value) return std::unexpected(value.error());
    auto menu = read_tray_menu(*value);
    if (!menu) return std::unexpected(args.error("menu", menu.error()));
    // The menu is read before this test, so a malformed one is an error even where there is no
    // tray.
    if (call.app->desktop == nullptr || !call.app->desktop->host.has_tray()) return nullptr;
    DesktopHost& host = call.app->desktop->host;
    if (auto set = host.set_tray_menu(tray_menu_items(*menu)); !set) return std::unexpected(set.error());
    (void)host.set_tray_tooltip(menu->tooltip);
    return nullptr;
  });
}

void handle_tray_menu_event(AppServices& app, std::string_view id) {
  if (id == "quit") {
    quit_from_tray(app);
    return;
  }
  auto action = tray_action_for(id);
  if (!action) return;
  app.events.emit_all("tray-action", *action);
  show_main_window(app);
}

void handle_tray_icon_event(AppServices& app, TrayIconEvent event) {
  if (event == TrayIconEvent::LeftRelease) show_main_window(app);
}

}  // namespace norvu
