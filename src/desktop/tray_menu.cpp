/*
 * Converts the page's JSON into a typed tray menu, the menu into rows, and a clicked row's id back
 * into an action for the page. Reading stops at the first field that fails and returns its reason,
 * so a caller never gets a half-filled menu. The builder and the action lookup share the row ids:
 * an id changed in one must change in the other. Rows without an action, such as headers and the
 * version, are built disabled.
 */
#include "desktop/tray_menu.h"

#include "bridge/args.h"

namespace norvu {

namespace {

constexpr std::size_t kTitleLimit = 44;

std::expected<Json, std::string> expect_object(const Json& value, std::string_view type) {
  if (!value.is_object()) return std::unexpected(type_mismatch(value, type));
  return value;
}

// A missing key and a value of the wrong type give different reasons; an empty array is accepted.
std::expected<std::vector<Json>, std::string> expect_array(const Json& record, std::string_view name) {
  auto it = record.find(name);
  if (it == record.end()) return std::unexpected("missing field `" + std::string(name) + "`");
  if (!it->is_array()) return std::unexpected(type_mismatch(*it, "a sequence"));
  return it->get<std::vector<Json>>();
}

std::expected<TrayEvent, std::string> read_event(const Json& value) {
  if (auto ok = expect_object(value, "struct TrayEvent"); !ok) return std::unexpected(ok.error());
  TrayEvent event;
  // Pairs each member's address with its JSON key, so one loop body reads the three required
  // strings in this order.
  for (auto [field, name] : {std::pair{&event.title, "title"}, {&event.detail, "detail"}, {&event.id, "id"}}) {
    auto text = record_field<std::string>(value, name);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  return event;
}

std::expected<TraySection, std::string> read_section(const Json& value) {
  if (auto ok = expect_object(value, "struct TraySection"); !ok) return std::unexpected(ok.error());
  TraySection section;
  auto header = record_field<std::string>(value, "header");
  if (!header) return std::unexpected(header.error());
  section.header = std::move(*header);
  auto events = expect_array(value, "events");
  if (!events) return std::unexpected(events.error());
  for (const auto& item : *events) {
    auto event = read_event(item);
    if (!event) return std::unexpected(event.error());
    section.events.push_back(std::move(*event));
  }
  return section;
}

// Takes the sequence length from the lead byte's high bits: 0xC3 gives 2 and 0xE2 gives 3. A stray
// continuation byte or other invalid lead counts as 1, so the caller's loop still advances.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

}  // namespace

std::expected<TrayMenu, std::string> read_tray_menu(const Json& value) {
  if (auto ok = expect_object(value, "struct TrayMenu"); !ok) return std::unexpected(ok.error());
  TrayMenu menu;
  auto tooltip = record_field<std::string>(value, "tooltip");
  if (!tooltip) return std::unexpected(tooltip.error());
  menu.tooltip = std::move(*tooltip);
  auto recording = record_field<bool>(value, "recording");
  if (!recording) return std::unexpected(recording.error());
  menu.recording = *recording;
  auto sections = expect_array(value, "sections");
  if (!sections) return std::unexpected(sections.error());
  for (const auto& item : *sections) {
    auto section = read_section(item);
    if (!section) return std::unexpected(section.error());
    menu.sections.push_back(std::move(*section));
  }
  auto connected = record_field<bool>(value, "calendarConnected");
  if (!connected) return std::unexpected(connected.error());
  menu.calendar_connected = *connected;
  auto version = record_field<std::string>(value, "version");
  if (!version) return std::unexpected(version.error());
  menu.version = std::move(*version);
  return menu;
}

// Sections stay empty and calendar_connected keeps its default of true, so the first menu has no
// "Connect calendar…" row.
TrayMenu initial_tray_menu(std::string version) {
  TrayMenu menu;
  menu.tooltip = "norvu";
  menu.version = std::move(version);
  return menu;
}

std::string cut_title(std::string_view title) {
  std::size_t points = 0;
  std::size_t cut = 0;  // byte offset after the 43rd code point
  for (std::size_t i = 0; i < title.size();) {
    // A sequence cut off at the end of the title would step past it; the minimum keeps the offset
    // within the text.
    i = std::min(title.size(), i + utf8_length(static_cast<unsigned char>(title[i])));
    // Remembers the cut while counting on, since whether it is needed is known only at the end.
    // With 44 code points the title is returned whole; with 45 it becomes 43 and the ellipsis, 44
    // in all.
    if (++points == kTitleLimit - 1) cut = i;
  }
  if (points <= kTitleLimit) return std::string(title);
  return std::string(title.substr(0, cut)) + "\u2026";
}

std::vector<TrayItem> tray_menu_items(const TrayMenu& menu) {
  std::vector<TrayItem> items;
  const auto item = [&items](std::string id, std::string text, bool enabled = true, std::string accelerator = "") {
    items.push_back(TrayItem{false, std::move(id), std::move(text), enabled, std::move(accelerator)});
  };
  const auto separator = [&items] { items.push_back(TrayItem{.separator = true}); };

  for (const auto& section : menu.sections) {
    // The "header:" prefix keeps a section's text from matching an action id, whatever the page
    // calls it.
    item("header:" + section.header, section.header, false);
    // The id "live" passes through unprefixed to match its own action. Other events get "event:",
    // so one whose id is "quit" becomes "event:quit" and cannot end the program.
    for (const auto& event : section.events)
      item(event.id == "live" ? "live" : "event:" + event.id, cut_title(event.title) + "\t" + event.detail);
    // Each section brings its own closing separator, so a menu without sections does not start
    // with one.
    separator();
  }
  if (!menu.calendar_connected) {
    item("connect-calendar", "Connect calendar\u2026");
    separator();
  }
  item("open", "Open norvu");
  item("new-note", "New Note");
  item("toggle-recording", menu.recording ? "Stop Recording" : "Start Recording", true, "Ctrl+Shift+L");
  item("toggle-panel", "Show or Hide Side Panel", true, "Ctrl+Shift+\\");
  item("settings", "Settings");
  item("check-updates", "Check for Updates\u2026");
  item("version", "norvu v" + menu.version, false);
  separator();
  item("quit", "Quit");
  return items;
}

std::optional<Json> tray_action_for(std::string_view id) {
  static constexpr std::pair<std::string_view, std::string_view> kActions[] = {
      {"open", "openHome"},          {"live", "openLive"},         {"new-note", "newNote"},
      {"toggle-recording", "toggleRecording"}, {"toggle-panel", "togglePanel"}, {"settings", "settings"},
      {"check-updates", "checkUpdates"}, {"connect-calendar", "connectCalendar"},
  };
  for (const auto& [item, kind] : kActions)
    if (id == item) return Json{{"kind", kind}};
  // Six is the length of "event:"; "event:42" gives the kind "openEvent" with the id "42".
  if (id.starts_with("event:")) return Json{{"kind", "openEvent"}, {"id", id.substr(6)}};
  return std::nullopt;
}

}  // namespace norvu
