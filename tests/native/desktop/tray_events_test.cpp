// update_tray and the tray's click handlers against fake windows and a fake tray.
#include <gtest/gtest.h>

#include "desktop/tray_commands.h"
#include "desktop_fixture.h"

namespace norvu {
namespace {

using namespace testing_desktop;

// Sends tray updates and clicks to the app and reads the outcome from the harness: the menu and
// tooltip the host holds, the events emitted, and the window log, which also fixes the order of
// steps. menu_args supplies a complete menu description, and each test changes only what it needs.
// Quitting takes the longest path: the page is sent quit-requested, then probed, and the program
// ends by itself unless the page both answers and listens for that event. Without a main window it
// ends at once.
Json menu_args(Json changes = Json::object()) {
  Json menu = {{"tooltip", "norvu"},
               {"recording", false},
               {"sections", Json::array()},
               {"calendarConnected", true},
               {"version", "0.1.17"}};
  // Given keys replace the defaults or are added to them. A null value would remove its key, as a
  // JSON merge patch does.
  menu.merge_patch(changes);
  return {{"menu", menu}};
}

TEST(UpdateTray, ReplacesMenuAndTooltipOrKeepsThemOnError) {
  DesktopHarness h;
  ASSERT_TRUE(h.call("main", "update_tray", menu_args({{"tooltip", "norvu \u2014 recording"}, {"recording", true}, {"panelVisible", true}})));
  EXPECT_EQ(h.host.tooltip, "norvu \u2014 recording");
  ASSERT_FALSE(h.host.menu.empty());
  // Index 2 holds because this menu has no sections and a connected calendar, so no rows precede
  // Open norvu and New Note.
  EXPECT_EQ(h.host.menu[2].text, "Stop Recording");
  const auto before = h.host.menu;

  Json no_version = menu_args();
  no_version["menu"].erase("version");
  auto bad = h.call("main", "update_tray", no_version);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid args `menu` for command `update_tray`: missing field `version`");
  // Leaving out the whole argument gives a different message from leaving out a field inside it:
  // this one names the missing key of the command.
  auto missing = h.call("main", "update_tray", Json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "invalid args `menu` for command `update_tray`: command update_tray missing required key menu");

  // Makes the host fail to take the menu. Its message comes back unchanged, and the tooltip must
  // stay as well, so that the two never describe different states.
  h.host.menu_error = "the tray is gone";
  auto failed = h.call("main", "update_tray", menu_args({{"tooltip", "other"}}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the tray is gone");
  EXPECT_EQ(h.host.menu, before);
  EXPECT_EQ(h.host.tooltip, "norvu \u2014 recording");

  h.host.menu_error.reset();
  h.host.tray = false;  // no tray icon: nothing to change, and no error
  EXPECT_EQ(h.call("main", "update_tray", menu_args({{"tooltip", "x"}})), Json(nullptr));
  EXPECT_EQ(h.host.tooltip, "norvu \u2014 recording");
}

TEST(TrayClicks, ActionsReachThePageThenBringMainForward) {
  DesktopHarness h;
  handle_tray_menu_event(h.app(), "new-note");
  handle_tray_menu_event(h.app(), "event:abc");
  // The event goes out before the window is raised, for each of the two clicks.
  EXPECT_EQ(h.windows.log, (std::vector<std::string>{"emit tray-action", "bring_forward main", "emit tray-action",
                                                     "bring_forward main"}));
  EXPECT_EQ(h.payloads("tray-action"), (std::vector<Json>{{{"kind", "newNote"}}, {{"kind", "openEvent"}, {"id", "abc"}}}));
  EXPECT_EQ(h.emitted[0].target, "*");

  h.windows.log.clear();
  for (const char* id : {"version", "header:Today", "nonsense"}) handle_tray_menu_event(h.app(), id);
  EXPECT_TRUE(h.windows.log.empty());
}

TEST(TrayClicks, OnlyALeftReleaseOnTheIconShowsMain) {
  DesktopHarness h;
  for (auto event : {TrayIconEvent::LeftPress, TrayIconEvent::OtherClick, TrayIconEvent::DoubleClick,
                     TrayIconEvent::PointerMove})
    handle_tray_icon_event(h.app(), event);
  EXPECT_TRUE(h.windows.log.empty());
  handle_tray_icon_event(h.app(), TrayIconEvent::LeftRelease);
  EXPECT_EQ(h.windows.log, std::vector<std::string>{"bring_forward main"});
}

TEST(TrayQuit, ALiveListeningPageDecidesItself) {
  DesktopHarness h;
  ASSERT_TRUE(h.call("main", "plugin:event|listen", {{"event", "quit-requested"}}));
  handle_tray_menu_event(h.app(), "quit");
  // The harness's page answers the probe unless told otherwise, and this one also listens, so the
  // program must not exit by itself.
  EXPECT_EQ(h.windows.log, (std::vector<std::string>{"emit quit-requested", "probe_page main"}));
  EXPECT_EQ(h.payloads("quit-requested"), std::vector<Json>{nullptr});
  EXPECT_FALSE(h.windows.exit_code) << "the page calls quit_app when it is done";
}

TEST(TrayQuit, EndsTheProgramWhenNoPageCanAnswer) {
  struct Case {
    const char* what;
    std::optional<bool> page_answers;
    bool listens;
  };
  const Case cases[] = {
      {"the page did not answer in time", false, true},
      {"the page answers but never listened for quit-requested", true, false},
      {"the page reloaded after a crash and listens to nothing yet", true, true},
  };
  for (const auto& c : cases) {
    DesktopHarness h;
    h.windows.page_answers = c.page_answers;
    if (c.listens) {
      ASSERT_TRUE(h.call("main", "plugin:event|listen", {{"event", "quit-requested"}}));
    }
    // The row's wording decides whether the page reloads: only the third contains "reloaded", and
    // rewording it would drop this step. The reload undoes the listen call made just above, so the
    // page answers the probe yet cannot hear the request.
    if (std::string_view(c.what).find("reloaded") != std::string_view::npos) page_reloaded(h.app(), "main");
    handle_tray_menu_event(h.app(), "quit");
    EXPECT_EQ(h.payloads("quit-requested").size(), 1u) << c.what;
    EXPECT_EQ(h.windows.exit_code, 0) << c.what;
  }

  // The probe's answer may come later; the program waits for it.
  DesktopHarness h;
  // An empty page_answers leaves the probe open and its callback in pending_probe, which the test
  // later calls with false to stand for a page that does not answer.
  h.windows.page_answers.reset();
  ASSERT_TRUE(h.call("main", "plugin:event|listen", {{"event", "quit-requested"}}));
  handle_tray_menu_event(h.app(), "quit");
  EXPECT_FALSE(h.windows.exit_code);
  h.windows.pending_probe(false);
  EXPECT_EQ(h.windows.exit_code, 0);
}

TEST(TrayQuit, WithoutMainExitsAtOnce) {
  DesktopHarness h;
  h.windows.windows.erase("main");
  handle_tray_menu_event(h.app(), "quit");
  // The log holds nothing but the exit: no event is sent and no probe is made when there is no
  // page to ask.
  EXPECT_EQ(h.windows.log, std::vector<std::string>{"exit 0"});
  EXPECT_TRUE(h.payloads("quit-requested").empty());
}

}  // namespace
}  // namespace norvu
