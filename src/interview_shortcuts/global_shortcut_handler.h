#pragma once
#include <array>
#include <string_view>

#include "platform/hotkey.h"

namespace norvu {

struct AppServices;
class EventBus;
struct InterviewShortcuts;

struct DefaultShortcut {
  HotKey key;
  std::string_view action;
};

// The four fixed hot keys, registered once at start-up and held for the whole run.
inline constexpr std::array<DefaultShortcut, 4> kDefaultShortcuts = {
    DefaultShortcut{make_hotkey(kModCtrl, 62), "suggest"},                  // Ctrl+Space
    DefaultShortcut{make_hotkey(kModCtrl | kModShift, 30), "toggleRecording"},  // Ctrl+Shift+L
    DefaultShortcut{make_hotkey(kModCtrl | kModShift, 1), "togglePanel"},   // Ctrl+Shift+Backslash
    DefaultShortcut{make_hotkey(kModCtrl | kModAlt, 20), "bookmark"},       // Ctrl+Alt+B
};

// The hot-key facility's handler (main thread): a press of a default or interview hot key emits
// "shortcut" with its action name to every window; releases and unknown keys do nothing.
void handle_global_shortcut(AppServices& app, const HotKey& key, HotKeyState state);
void handle_global_shortcut(InterviewShortcuts& interview, const EventBus& events, const HotKey& key,
                            HotKeyState state);

}  // namespace norvu
