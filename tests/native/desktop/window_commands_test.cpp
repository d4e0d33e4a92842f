// Window and panel commands against fake windows: placement, pill, pin, background and visibility.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "desktop/panel_geometry.h"
#include "desktop_fixture.h"

namespace norvu {
namespace {

using namespace testing_desktop;

// Each row pins both results of place_panel. The margin is 16 times the scale, the height is cut
// to the monitor's height less two margins, and the panel sits against the right margin, centred
// vertically. First row: the margin is 24, so the height is 1080 - 48 = 1032, x is 1920 - 570 - 24
// = 1326 and y is (1080 - 1032) / 2 = 24.
TEST(PanelGeometry, PlacementOnKnownMonitors) {
  struct Case {
    MonitorInfo monitor;
    PhysicalSize panel;
    PhysicalSize size;
    PhysicalPoint at;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {{0, 0, 1920, 1080, 1.5}, {570, 1140}, {570, 1032}, {1326, 24}},
      {{0, 0, 1920, 1080, 1.0}, {380, 760}, {380, 760}, {1524, 160}},
      {{1920, -200, 2560, 1440, 2.0}, {760, 1520}, {760, 1376}, {3688, -168}},  // second monitor, above the first
      {{0, 0, 1280, 800, 1.0}, {380, 760}, {380, 760}, {884, 20}},
      {{0, 0, 400, 20, 1.0}, {380, 760}, {380, 0}, {4, 10}},   // shorter than two margins: no height left
      {{0, 0, 800, 600, nan}, {300, 700}, {300, 600}, {500, 0}},  // a scale that is no number: no margin
  };
  for (const auto& c : cases) {
    const PanelPlacement placed = place_panel(c.monitor, c.panel);
    EXPECT_EQ(placed.size, c.size) << c.monitor.width << "x" << c.monitor.height << " @" << c.monitor.scale;
    EXPECT_EQ(placed.position, c.at) << c.monitor.width << "x" << c.monitor.height << " @" << c.monitor.scale;
  }
}

// Positions are logical: the monitor's origin and size are divided by its scale first. x is the
// right edge less 72, and y centres a height of 150. For the third row, 1920 / 1.5 = 1280 is both
// origin and width, so x is 2560 - 72 = 2488 and y is (720 - 150) / 2 = 285.
TEST(PanelGeometry, PillPosition) {
  struct Case {
    MonitorInfo monitor;
    double x, y;
  };
  const Case cases[] = {
      {{0, 0, 2560, 1440, 2.0}, 1208, 285},
      {{0, 0, 1280, 800, 1.0}, 1208, 325},
      {{1920, 0, 1920, 1080, 1.5}, 2488, 285},
      {{-1280, 100, 1280, 1024, 1.0}, -72, 537},
  };
  for (const auto& c : cases) {
    const LogicalPoint at = pill_position(c.monitor);
    EXPECT_DOUBLE_EQ(at.x, c.x);
    EXPECT_DOUBLE_EQ(at.y, c.y);
  }
}

// The two monitors differ in origin, size and scale, so a position shows which of them a command
// used.
class WindowCommands : public ::testing::Test {
 protected:
  DesktopHarness h;
  // A reference into h, so h has to stay declared before it: members are initialised in that
  // order.
  FakeWindows& w = h.windows;
  const MonitorInfo left{0, 0, 1920, 1080, 1.0};
  const MonitorInfo right{1920, 0, 2560, 1440, 2.0};

  void SetUp() override {
    w.windows["panel"].size = {380, 760};
    w.windows["panel"].position = {10, 10};
  }
  // Runs a command that is expected to succeed and hands back its answer. On failure it records
  // the error and returns a null Json, which equals the nullptr many commands answer, so the check
  // inside is what makes the test fail.
  Json ok(const std::string& window, const std::string& cmd, Json args = Json::object()) {
    auto r = h.call(window, cmd, std::move(args));
    // The streamed part is evaluated only when the check fails, so error() is never asked of a
    // result that holds a value.
    EXPECT_TRUE(r) << cmd << ": " << r.error();
    return r ? *r : Json();
  }
};

TEST_F(WindowCommands, FirstShowPanelPlacesItOnMainsMonitorLaterShowsLeaveItWhereItIs) {
  // Main's monitor and the primary one differ on purpose: on the right one x is 4480 - 380 - 32 =
  // 4068, while the left one would give 1524.
  w.windows["main"].monitor = right;
  w.primary = left;
  EXPECT_EQ(ok("main", "show_panel"), nullptr);
  EXPECT_EQ(w.windows["panel"].size, (PhysicalSize{380, 760}));
  EXPECT_EQ(w.windows["panel"].position, (PhysicalPoint{1920 + 2560 - 380 - 32, 340}));
  // Size and position come before show, so the panel is already in place when it appears.
  EXPECT_EQ(w.log, (std::vector<std::string>{"set_size panel", "set_position panel", "show panel", "focus panel"}));

  w.windows["panel"].position = {5, 6};  // the user moved it
  w.log.clear();
  ok("panel", "show_panel");
  EXPECT_EQ(w.windows["panel"].position, (PhysicalPoint{5, 6}));
  EXPECT_EQ(w.log, (std::vector<std::string>{"show panel", "focus panel"}));
  EXPECT_EQ(ok("main", "panel_visible"), true);
  ok("main", "hide_panel");
  EXPECT_EQ(ok("main", "panel_visible"), false);
}

TEST_F(WindowCommands, ShowPanelFallsBackToThePrimaryMonitorAndWithoutOneOnlyShows) {
  w.primary = left;
  ok("main", "show_panel");
  EXPECT_EQ(w.windows["panel"].position, (PhysicalPoint{1920 - 380 - 16, 160}));

  // A second harness, given no monitor at all, whose panel has not been shown yet.
  DesktopHarness none;
  none.windows.windows["panel"].position = {7, 8};
  ASSERT_TRUE(none.call("main", "show_panel"));
  EXPECT_EQ(none.windows.windows["panel"].position, (PhysicalPoint{7, 8}));
  none.windows.primary = left;  // placed already, even though nothing moved
  ASSERT_TRUE(none.call("main", "show_panel"));
  EXPECT_EQ(none.windows.windows["panel"].position, (PhysicalPoint{7, 8}));
}

TEST_F(WindowCommands, PillSavesBoundsAndExpandsToThem) {
  w.windows["panel"].monitor = {0, 0, 2560, 1440, 2.0};
  ok("panel", "set_panel_pill", {{"pill", true}});
  // The minimum is lowered before the size, since 64x150 lies below the expanded minimum of
  // 320x420.
  EXPECT_EQ(w.log, (std::vector<std::string>{"set_min panel 64x150", "set_logical_size panel 64x150",
                                             "set_logical_position panel 1208.000000,285.000000",
                                             "set_resizable panel false"}));
  const auto pill_at = w.windows["panel"].position;
  const auto pill_size = w.windows["panel"].size;

  // Twice: the second call saves the pill's own bounds, which the expansion then restores.
  ok("panel", "set_panel_pill", {{"pill", true}});
  w.log.clear();
  ok("panel", "set_panel_pill", {{"pill", false}});
  // set_size and set_position appear only because bounds were saved; the last expansion below logs
  // neither.
  EXPECT_EQ(w.log, (std::vector<std::string>{"set_resizable panel true", "set_min panel 320x420", "set_size panel",
                                             "set_position panel"}));
  EXPECT_EQ(w.windows["panel"].size, pill_size);
  EXPECT_EQ(w.windows["panel"].position, pill_at);

  // Expanding again finds nothing saved: no move.
  w.log.clear();
  ok("panel", "set_panel_pill", {{"pill", false}});
  EXPECT_EQ(w.log, (std::vector<std::string>{"set_resizable panel true", "set_min panel 320x420"}));
}

// With a single pill call the saved bounds are those from SetUp. At scale 1.0 logical and physical
// positions agree, so the pill stands at 1848, 465.
TEST_F(WindowCommands, PillRoundTripRestoresTheExpandedBounds) {
  w.windows["panel"].monitor = left;
  ok("panel", "set_panel_pill", {{"pill", true}});
  EXPECT_EQ(w.windows["panel"].position, (PhysicalPoint{1920 - 72, 540 - 75}));
  ok("panel", "set_panel_pill", {{"pill", false}});
  EXPECT_EQ(w.windows["panel"].size, (PhysicalSize{380, 760}));
  EXPECT_EQ(w.windows["panel"].position, (PhysicalPoint{10, 10}));
}

TEST_F(WindowCommands, FrostedBackgroundOnlyFromThePanel) {
  auto refused = h.call("interview", "set_panel_frosted", {{"frosted", true}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "This window cannot change the panel background");
  // The caller is checked before the window is touched, so a refusal leaves no trace in the log.
  EXPECT_TRUE(w.log.empty());

  ok("panel", "set_panel_frosted", {{"frosted", true}});
  ok("panel", "set_panel_frosted", {{"frosted", false}});
  EXPECT_EQ(w.log, (std::vector<std::string>{"set_frosted panel true", "set_frosted panel false"}));

  w.frosted_works = false;
  auto failed = h.call("panel", "set_panel_frosted", {{"frosted", true}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Couldn't change the panel background");
}

TEST_F(WindowCommands, StartWindowMoveMovesOnlyTheCallersWindowAndOnlyUnderAHeldButton) {
  w.held_on = "interview";
  // Whatever the arguments say, the window moved is the caller's.
  EXPECT_EQ(ok("interview", "start_window_move", {{"label", "main"}}), nullptr);
  for (const char* window : {"panel", "repo"}) {
    auto refused = h.call(window, "start_window_move", Json::object());
    ASSERT_FALSE(refused) << window;
    EXPECT_EQ(refused.error(), "no primary button is down on this window");
  }
  // The refused calls are logged too: the command passes the caller's label on, and the held
  // button is judged by the windows themselves.
  EXPECT_EQ(w.log, (std::vector<std::string>{"begin_move interview", "begin_move panel", "begin_move repo"}));
}

TEST_F(WindowCommands, ShowHidePinAndArguments) {
  ok("main", "show_interview");
  ok("main", "show_repo");
  ok("main", "set_panel_pinned", {{"pinned", false}});
  EXPECT_EQ(w.log, (std::vector<std::string>{"show interview", "focus interview", "show repo", "focus repo",
                                             "set_always_on_top panel"}));
  // The log line carries no value, so the flag is read from the fake window.
  EXPECT_FALSE(w.windows["panel"].on_top);
  EXPECT_EQ(ok("main", "interview_visible"), true);
  ok("main", "hide_interview");
  ok("main", "hide_repo");
  EXPECT_EQ(ok("main", "interview_visible"), false);

  auto bad = h.call("main", "set_panel_pinned", {{"pinned", "yes"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid args `pinned` for command `set_panel_pinned`: invalid type: string \"yes\", expected a boolean");
  // A missing argument is refused as well, not taken as false.
  EXPECT_FALSE(h.call("main", "set_panel_pill", Json::object()));
}

TEST_F(WindowCommands, MissingWindowsDoNothing) {
  w.windows.clear();
  for (const char* cmd : {"show_main", "show_panel", "hide_panel", "show_interview", "hide_interview", "show_repo",
                          "hide_repo"})
    EXPECT_EQ(ok("main", cmd), nullptr) << cmd;
  EXPECT_EQ(ok("main", "panel_visible"), false);
  EXPECT_EQ(ok("main", "interview_visible"), false);
  EXPECT_EQ(ok("main", "set_panel_pill", {{"pill", true}}), nullptr);
  EXPECT_EQ(ok("main", "set_panel_pinned", {{"pinned", true}}), nullptr);
  // Hiding may be passed on for a window that is gone, but nothing may be shown, focused, sized or
  // pinned. An empty log passes too.
  EXPECT_TRUE(std::ranges::all_of(w.log, [](const std::string& line) { return line.starts_with("hide"); }));
}

}  // namespace
}  // namespace norvu
