// The tray menu as data: rows, ids, texts, cut titles, actions, and reading the page's description.
#include <gtest/gtest.h>

#include "desktop/tray_menu.h"

namespace norvu {
namespace {

// Checks the tray menu without a desktop: a TrayMenu goes in, and a flat list of items comes out,
// which rows() turns into one line of text per item so that a whole menu can be compared at once.
// The ids given to items are the same strings that tray_action_for later turns into actions for
// the page, so the two tables have to change together. The last test covers the way in, from the
// page's JSON to a TrayMenu or an error text.
std::string rows(const std::vector<TrayItem>& items) {
  std::string out;
  for (const auto& item : items) {
    if (item.separator) {
      out += "---\n";
      continue;
    }
    out += item.id + " | " + item.text + (item.enabled ? "" : " | disabled") +
           (item.accelerator.empty() ? "" : " | " + item.accelerator) + "\n";
  }
  return out;
}

// The block that ends each expected menu below, as it stands while nothing is being recorded.
constexpr const char* kFixed =
    "open | Open norvu\n"
    "new-note | New Note\n"
    "toggle-recording | Start Recording | Ctrl+Shift+L\n"
    "toggle-panel | Show or Hide Side Panel | Ctrl+Shift+\\\n"
    "settings | Settings\n"
    "check-updates | Check for Updates\u2026\n"
    "version | norvu v0.1.17 | disabled\n"
    "---\n"
    "quit | Quit\n";

TEST(TrayMenu, RowsForEachKindOfMenu) {
  TrayMenu initial = initial_tray_menu("0.1.17");
  EXPECT_EQ(rows(tray_menu_items(initial)), kFixed);

  TrayMenu disconnected = initial;
  disconnected.calendar_connected = false;
  EXPECT_EQ(rows(tray_menu_items(disconnected)), std::string("connect-calendar | Connect calendar\u2026\n---\n") + kFixed);

  TrayMenu full = disconnected;
  full.recording = true;
  // Each event is title, detail, id. The id "live" becomes a row id of its own, while others get
  // the prefix "event:". The match is on the whole id, so "live-2" becomes "event:live-2", and an
  // empty id leaves the bare prefix.
  full.sections = {
      {"Now", {{"Weekly sync", "recording", "live"}}},
      {"Today", {{"Design review", "14:00", "live-2"}, {"1:1", "16:30", ""}}},
  };
  const std::string fixed_recording = [] {
    std::string text = kFixed;
    // 15 is the length of "Start Recording"; the rest of the block is the same while recording.
    text.replace(text.find("Start Recording"), 15, "Stop Recording");
    return text;
  }();
  EXPECT_EQ(rows(tray_menu_items(full)),
            "header:Now | Now | disabled\n"
            "live | Weekly sync\trecording\n"
            "---\n"
            "header:Today | Today | disabled\n"
            "event:live-2 | Design review\t14:00\n"
            "event: | 1:1\t16:30\n"
            "---\n"
            "connect-calendar | Connect calendar\u2026\n"
            "---\n" +
                fixed_recording);
}

TEST(TrayMenu, TitlesAreCutAtFortyFourCodePoints) {
  const auto repeat = [](std::string_view unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  struct Case {
    std::string title, shown;
  };
  // The ellipsis counts towards the limit: 45 letters become 43 plus the ellipsis, 44 in all,
  // while exactly 44 stay whole.
  const Case cases[] = {
      {repeat("a", 44), repeat("a", 44)},
      {repeat("a", 45), repeat("a", 43) + "\u2026"},
      {repeat("\u00e9", 44), repeat("\u00e9", 44)},                  // 88 bytes, 44 characters: whole
      {repeat("\U0001F600", 45), repeat("\U0001F600", 43) + "\u2026"},  // never splits a character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_title(c.title), c.shown) << c.title;

  TrayMenu menu = initial_tray_menu("1");
  menu.sections = {{"Today", {{repeat("x", 50), repeat("d", 60), "e1"}}}};
  // Item 0 is the section's header, so the event is item 1. Title and detail share one text,
  // parted by a tab, and only the title is shortened.
  EXPECT_EQ(tray_menu_items(menu)[1].text, repeat("x", 43) + "\u2026\t" + repeat("d", 60)) << "the detail is never cut";
}

TEST(TrayMenu, ActionsForClickedIds) {
  // "live" and "event:live" are different actions: the first opens the live view, the second an
  // event whose id happens to be "live". Whatever follows the prefix is taken as the id, even
  // nothing.
  const std::pair<std::string, Json> actions[] = {
      {"open", {{"kind", "openHome"}}},
      {"live", {{"kind", "openLive"}}},
      {"new-note", {{"kind", "newNote"}}},
      {"toggle-recording", {{"kind", "toggleRecording"}}},
      {"toggle-panel", {{"kind", "togglePanel"}}},
      {"settings", {{"kind", "settings"}}},
      {"check-updates", {{"kind", "checkUpdates"}}},
      {"connect-calendar", {{"kind", "connectCalendar"}}},
      {"event:abc", {{"kind", "openEvent"}, {"id", "abc"}}},
      {"event:live", {{"kind", "openEvent"}, {"id", "live"}}},
      {"event:", {{"kind", "openEvent"}, {"id", ""}}},
  };
  for (const auto& [id, action] : actions) EXPECT_EQ(tray_action_for(id), action) << id;
  // Ids are matched exactly, with case and colon. "quit" gives no action because it is handled
  // apart from the page's actions.
  for (const char* id : {"quit", "version", "header:Today", "Open", "", "events:x"})
    EXPECT_FALSE(tray_action_for(id)) << id;
}

TEST(TrayMenu, ReadsThePagesDescription) {
  // The extra braces make sections and events arrays of one object each; with one level fewer they
  // would become plain objects. The unknown key "x" must be ignored.
  const Json good = {{"tooltip", "norvu \u2014 recording"},
                     {"recording", true},
                     {"sections", {{{"header", "Today"}, {"events", {{{"title", "A"}, {"detail", "9:00"}, {"id", "1"}, {"x", 1}}}}}}},
                     {"calendarConnected", false},
                     {"version", "0.1.17"},
                     {"panelVisible", true}};
  auto menu = read_tray_menu(good);
  ASSERT_TRUE(menu) << menu.error();
  EXPECT_EQ(menu->tooltip, "norvu \u2014 recording");
  EXPECT_TRUE(menu->recording);
  EXPECT_FALSE(menu->calendar_connected);
  ASSERT_EQ(menu->sections.size(), 1u);
  EXPECT_EQ(menu->sections[0].events[0].detail, "9:00");

  struct Case {
    std::string pointer;
    Json value;  // null: the key is removed
    std::string error;
  };
  const Case cases[] = {
      {"/version", nullptr, "missing field `version`"},
      {"/recording", "yes", "invalid type: string \"yes\", expected a boolean"},
      {"/sections", Json::object(), "invalid type: map, expected a sequence"},
      {"/sections/0/events/0/title", nullptr, "missing field `title`"},
      {"/sections/0/header", 3, "invalid type: integer `3`, expected a string"},
      {"/sections/0", "x", "invalid type: string \"x\", expected struct TraySection"},
  };
  for (const auto& c : cases) {
    // Each row spoils a fresh copy, so one fault is tested at a time.
    Json value = good;
    const Json::json_pointer at(c.pointer);
    // A key can only be erased from the object that holds it. For /sections/0/events/0/title the
    // parent pointer leads to the event, and back() is "title".
    if (c.value.is_null()) value[at.parent_pointer()].erase(at.back());
    else value[at] = c.value;
    auto read = read_tray_menu(value);
    ASSERT_FALSE(read) << c.pointer;
    EXPECT_EQ(read.error(), c.error) << c.pointer;
  }
  // The top level has to be an object too; its error names the type expected there.
  EXPECT_EQ(read_tray_menu(Json::array()).error(), "invalid type: sequence, expected struct TrayMenu");
}

}  // namespace
}  // namespace norvu
