#pragma once
#include "text/json.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvu {

// What the main page tells the tray to show. Keys beyond these are ignored.
struct TrayEvent {
  std::string title, detail, id;
};
struct TraySection {
  std::string header;
  std::vector<TrayEvent> events;
};
struct TrayMenu {
  std::string tooltip;
  bool recording = false;
  std::vector<TraySection> sections;
  bool calendar_connected = true;
  std::string version;
};

// One row of the built menu.
struct TrayItem {
  bool separator = false;
  std::string id;
  std::string text;
  bool enabled = true;
  std::string accelerator;  // shown beside the text, e.g. "Ctrl+Shift+L"; empty for none
  friend bool operator==(const TrayItem&, const TrayItem&) = default;
};

// Reads a TrayMenu; the error is the reason part of the "invalid args" text.
std::expected<TrayMenu, std::string> read_tray_menu(const Json& value);

// The menu the tray starts with.
TrayMenu initial_tray_menu(std::string version);

// The rows of the menu, in order: sections, "Connect calendar…", the fixed actions, version, Quit.
std::vector<TrayItem> tray_menu_items(const TrayMenu& menu);

// A title of more than 44 code points becomes its first 43 and "…".
std::string cut_title(std::string_view title);

// The "tray-action" payload for a clicked item id; none for ids that are not actions.
std::optional<Json> tray_action_for(std::string_view id);

}  // namespace norvu
