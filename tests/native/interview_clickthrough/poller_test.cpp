/*
 * Drives ClickThroughCycle one run at a time against an in-memory desktop: a test sets visibility
 * and input, calls run, and reads the recorded switch requests. Regions reach the cycle through
 * ClickThroughState, and the cycle remembers between runs what it has applied, so the order of
 * runs within a test matters. A separate test uses threads to check that a store or a stop request
 * ends the wait for changes. The last one checks X11Input against a real X server and is skipped
 * when DISPLAY is not set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <thread>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "interview_clickthrough/click_through_poller.h"
#include "platform/x11_input.h"

namespace norvu {
namespace {

// Answers from public fields that tests change between runs, and logs every switch request. The
// position and visibility lookups throw for a label missing from the maps, so an unexpected label
// fails the test.
class FakeDesktop final : public ClickThroughDesktop {
 public:
  // The transparent comparator lets `contains` take a string_view directly; `at` is given a
  // std::string built from the label.
  std::map<std::string, bool, std::less<>> visible = {{"panel", true}, {"interview", true}};
  std::map<std::string, ScreenPoint, std::less<>> origin = {{"panel", {100, 100}}, {"interview", {500, 100}}};
  PointerInput input{ScreenPoint{0, 0}, false, false};
  bool refuse_switch = false;
  int input_reads = 0;
  std::vector<std::pair<std::string, bool>> switches;

  bool has_window(std::string_view label) override { return visible.contains(label); }
  std::optional<bool> is_visible(std::string_view label) override { return visible.at(std::string(label)); }
  PointerInput read_input() override {
    ++input_reads;
    return input;
  }
  std::optional<ScreenPoint> outer_position(std::string_view label) override { return origin.at(std::string(label)); }
  // The request is logged before the answer is given, so refused switches count too.
  bool set_ignore_cursor_events(std::string_view label, bool ignore) override {
    switches.emplace_back(std::string(label), ignore);
    return !refuse_switch;
  }
};

class PollerCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the panel at (100, 100) and scale 1, the pass area covers screen points from 100 up to
    // but not including 200 on both axes, and the keep area those from 140 up to 160.
    ASSERT_TRUE(store_click_regions("panel", state_, true, 1, {Rect{0, 0, 100, 100}}, {Rect{40, 40, 60, 60}}));
  }
  void pointer_at(int x, int y) { desktop_.input.cursor = ScreenPoint{x, y}; }
  ClickThroughState state_;
  FakeDesktop desktop_;
  ClickThroughCycle cycle_;
  using Switches = std::vector<std::pair<std::string, bool>>;
};

TEST_F(PollerCycle, SwitchesOnlyWhenTheDecisionChanges) {
  cycle_.run(desktop_, state_);
  EXPECT_TRUE(desktop_.switches.empty()) << "no window passes clicks before the pointer is in a pass area";
  pointer_at(110, 110);
  cycle_.run(desktop_, state_);
  cycle_.run(desktop_, state_);  // resting pointer: no further calls
  pointer_at(150, 150);          // inside keep
  cycle_.run(desktop_, state_);
  // Four runs give two requests: none outside, one on entering the pass area, none at rest, and
  // one at (150, 150), which is window point (50, 50) inside keep.
  EXPECT_EQ(desktop_.switches, (Switches{{"panel", true}, {"panel", false}}));
}

TEST_F(PollerCycle, AltAndHeldButtons) {
  pointer_at(110, 110);
  cycle_.run(desktop_, state_);
  desktop_.input.alt_held = true;
  cycle_.run(desktop_, state_);
  desktop_.input.alt_held = false;
  cycle_.run(desktop_, state_);
  EXPECT_EQ(desktop_.switches, (Switches{{"panel", true}, {"panel", false}, {"panel", true}}));

  // Only the log is cleared. The cycle still holds the panel as passing clicks, so the next change
  // it asks for is a switch to false.
  desktop_.switches.clear();
  desktop_.input.button_held = true;  // a drag out of the pass area, with Alt pressed on the way
  pointer_at(10, 10);
  desktop_.input.alt_held = true;
  // Both the position and Alt now call for false, yet the held button postpones the switch; it
  // comes in the first run after release.
  cycle_.run(desktop_, state_);
  EXPECT_TRUE(desktop_.switches.empty());
  desktop_.input.button_held = false;
  cycle_.run(desktop_, state_);
  EXPECT_EQ(desktop_.switches, (Switches{{"panel", false}}));
}

TEST_F(PollerCycle, HiddenWindowIsSwitchedBackAndForgotten) {
  pointer_at(110, 110);
  cycle_.run(desktop_, state_);
  desktop_.visible["panel"] = false;
  desktop_.visible["interview"] = false;
  // Drops the reads of the first run, so that the count covers the run with both windows hidden.
  desktop_.input_reads = 0;
  EXPECT_FALSE(cycle_.run(desktop_, state_));
  EXPECT_EQ(desktop_.input_reads, 0) << "with no window shown nothing else is read";
  EXPECT_TRUE(cycle_.applied().empty());
  desktop_.visible["panel"] = true;
  // The pointer has not moved, but the panel is switched on again because hiding it removed its
  // applied entry. Had the entry stayed, this run would see no change and the reshown window would
  // keep catching clicks.
  cycle_.run(desktop_, state_);
  EXPECT_EQ(desktop_.switches, (Switches{{"panel", true}, {"panel", false}, {"panel", true}}));
}

TEST_F(PollerCycle, TracksTheClockOnlyWhileAShownWindowHasEnabledRegions) {
  cycle_.run(desktop_, state_);
  EXPECT_TRUE(cycle_.tracking());
  desktop_.input.button_held = true;  // a drag still needs the clock: the decision waits for its end
  cycle_.run(desktop_, state_);
  EXPECT_TRUE(cycle_.tracking());
  desktop_.input.button_held = false;

  desktop_.visible["panel"] = false;  // the interview window is shown but never sent regions
  cycle_.run(desktop_, state_);
  EXPECT_FALSE(cycle_.tracking());

  desktop_.visible["panel"] = true;
  // The same pass area is stored with the enabled flag off, so a shown window with rectangles is
  // not enough to keep tracking.
  ASSERT_TRUE(store_click_regions("panel", state_, false, 1, {Rect{0, 0, 100, 100}}, {}));
  cycle_.run(desktop_, state_);
  EXPECT_FALSE(cycle_.tracking()) << "disabled regions never let the cursor through";
}

TEST(ClickThroughChanges, StoredRegionsWakeASleepingPoller) {
  ClickThroughState state;
  // Read before the writer starts. If the store finishes before the wait begins, the count is
  // already past `seen` and the wait returns at once; a later reading could include that store and
  // leave the wait without a wake-up.
  const std::uint64_t seen = state.changes.count();
  std::jthread writer([&] { ASSERT_TRUE(store_click_regions("interview", state, true, 1, {}, {})); });
  // A default stop token can never be signalled, so the stored change alone can end this wait.
  state.changes.wait_past(seen, {});
  EXPECT_GT(state.changes.count(), seen);

  std::stop_source stop;
  std::jthread stopper([&] { stop.request_stop(); });
  state.changes.wait_past(state.changes.count(), stop.get_token());  // returns on the stop alone
  EXPECT_TRUE(stop.stop_requested());
}

TEST_F(PollerCycle, RefusedSwitchIsAskedAgainNextCycle) {
  pointer_at(110, 110);
  desktop_.refuse_switch = true;
  cycle_.run(desktop_, state_);
  cycle_.run(desktop_, state_);
  desktop_.refuse_switch = false;
  cycle_.run(desktop_, state_);
  cycle_.run(desktop_, state_);
  // Two refused requests and one accepted. The fourth run is silent, so a switch is recorded as
  // applied once the desktop accepts it, not when it is asked for.
  EXPECT_EQ(desktop_.switches.size(), 3u);
  EXPECT_TRUE(cycle_.applied().at("panel"));
}

TEST(InputOnX, EmptyInputRegionAndItsRestoreAndAltHeld) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (scripts/services/with-services --x)";
  auto input = X11Input::open();
  ASSERT_TRUE(input) << input.error();
  // A second connection, separate from the one X11Input uses, so the checks see what the server
  // holds.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 30, 40, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  xcb_map_window(c, window);
  // A request with a reply serves as a barrier: the server handles one connection's requests in
  // order, so the window exists once the reply is here. Without it the other connection could ask
  // about an unknown window. xcb replies are owned by the caller, hence the free.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  // Counts the rectangles of the window's input shape. -1 means no reply, which keeps a failure
  // apart from 0, the empty region that lets clicks through.
  auto input_rects = [&] {
    auto* reply = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr);
    const int n = reply ? xcb_shape_get_rectangles_rectangles_length(reply) : -1;
    free(reply);
    return n;
  };
  EXPECT_EQ((*input)->window_origin(window), std::make_pair(30, 40));
  EXPECT_EQ(input_rects(), 1);
  EXPECT_TRUE((*input)->set_input_passthrough(window, true));
  EXPECT_EQ(input_rects(), 0);
  EXPECT_TRUE((*input)->set_input_passthrough(window, false));
  EXPECT_EQ(input_rects(), 1);

  // With no source window and the root as destination, the pointer moves to these absolute
  // coordinates.
  xcb_warp_pointer(c, XCB_WINDOW_NONE, screen->root, 0, 0, 0, 0, 77, 88);
  xcb_test_fake_input(c, XCB_KEY_PRESS, 64, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);  // Alt_L
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  PointerSnapshot held = (*input)->pointer();
  EXPECT_TRUE(held.cursor_known);
  EXPECT_EQ(held.x, 77);
  EXPECT_EQ(held.y, 88);
  EXPECT_TRUE(held.alt_held);
  // Also keeps the key from staying pressed on the display after the test.
  xcb_test_fake_input(c, XCB_KEY_RELEASE, 64, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  EXPECT_FALSE((*input)->pointer().alt_held);

  xcb_destroy_window(c, window);
  // The window must be gone on the server before the other connection asks to change it, or the
  // call could still succeed.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  EXPECT_FALSE((*input)->set_input_passthrough(window, true)) << "a window that is gone";
  xcb_disconnect(c);
}

}  // namespace
}  // namespace norvu
