#include "interview_shortcuts/global_shortcut_handler.h"

#include <optional>
#include <string>

#include "app_services.h"

namespace norvu {

void handle_global_shortcut(AppServices& app, const HotKey& key, HotKeyState state) {
  handle_global_shortcut(*app.state.interview_shortcuts, app.events, key, state);
}

void handle_global_shortcut(InterviewShortcuts& interview, const EventBus& events, const HotKey& key,
                            HotKeyState state) {
  if (state != HotKeyState::Pressed) return;
  std::optional<std::string> action;
  for (const auto& shortcut : kDefaultShortcuts)
    if (shortcut.key == key) {
      action = std::string(shortcut.action);
      break;
    }
  // The interview map is looked up and copied under its lock; the event goes out after it is released.
  if (!action) action = interview.action_for(key);
  if (!action) return;
  events.emit_all("shortcut", *action);
}

}  // namespace norvu
