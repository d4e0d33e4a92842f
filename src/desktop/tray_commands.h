#pragma once
#include <string_view>

namespace norvu {

class CommandTable;
struct AppServices;

// update_tray.
void register_tray_commands(CommandTable& table);

// How long Quit waits for the main page to show it is alive before the program ends by itself.
inline constexpr int kQuitAnswerMs = 5000;

// A click on a menu item: Quit asks the main page to finish and quit (or ends the program when the page
// cannot), every action goes to the page as "tray-action" and brings main forward, anything else is ignored.
void handle_tray_menu_event(AppServices& app, std::string_view id);

enum class TrayIconEvent { LeftRelease, LeftPress, OtherClick, DoubleClick, PointerMove };

// A left click, on the button's release, brings main forward; nothing else does anything.
void handle_tray_icon_event(AppServices& app, TrayIconEvent event);

}  // namespace norvu
