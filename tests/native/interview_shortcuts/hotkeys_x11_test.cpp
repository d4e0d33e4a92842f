/*
 * Runs global hot keys against a real X server. X11HotKeys grabs the keys, a second client fakes
 * the key presses, and the test turns the GLib main loop so that the callback can pass them to
 * handle_global_shortcut. That emits "shortcut" events on the bus, which the fixture collects in
 * shortcuts_. Since grabs and pressed keys live in the server, the tests let go of what they
 * press.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "bridge/events.h"
#include "interview_shortcuts/global_shortcut_handler.h"
#include "interview_shortcuts/interview_shortcuts.h"
#include "platform/x11_hotkeys.h"

namespace norvu {
namespace {

// Another X client, for holding grabs and pressing keys.
class OtherClient {
 public:
  OtherClient() : c_(xcb_connect(nullptr, nullptr)) { root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
  ~OtherClient() { xcb_disconnect(c_); }
  void grab(std::uint8_t keycode, std::uint16_t mods) {
    // The checked request waits for the server's answer, so the grab is settled on return. The
    // answer is an error to be freed, or null, which free accepts.
    free(xcb_request_check(c_, xcb_grab_key_checked(c_, 1, root_, mods, keycode, XCB_GRAB_MODE_ASYNC,
                                                     XCB_GRAB_MODE_ASYNC)));
  }
  void key(std::uint8_t keycode, bool down) {
    xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Asking for the input focus is a round trip: once the reply is here, the server has handled
    // the faked key before it.
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_;
};

// These are X keycodes, which differ from the codes in a HotKey: A is 38 here but 19 in
// make_hotkey.
constexpr std::uint8_t kCtrl = 37, kAlt = 64, kShift = 50, kA = 38, kS = 39, kNumLock = 77;

// Runs the main loop until `done` holds or `limit` has passed: a loaded machine may take a while to
// hand the server's events on.
template <typename Done>
void run_main_loop_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    // FALSE keeps the call from blocking when nothing is pending, so the deadline is still
    // checked.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Waits the full time, for checks that nothing more arrives and there is no condition to stop on.
void run_main_loop_for(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class HotKeysOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP leaves SetUp and the test body is not run, so hotkeys_ is never used while null.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (scripts/services/with-services --x)";
    events_.add_listener([this](const std::string&, const std::string& name, const Json& payload) {
      if (name == "shortcut") shortcuts_.push_back(payload.get<std::string>());
    });
    auto hotkeys = X11HotKeys::open([this](const HotKey& key, HotKeyState state) {
      handle_global_shortcut(interview_, events_, key, state);
    });
    ASSERT_TRUE(hotkeys) << hotkeys.error();
    hotkeys_ = std::move(*hotkeys);
  }
  EventBus events_;
  InterviewShortcuts interview_;
  std::vector<std::string> shortcuts_;
  // Declared last and so destroyed first: its callback uses interview_ and events_, which must
  // outlive it.
  std::unique_ptr<X11HotKeys> hotkeys_;
};

TEST_F(HotKeysOnX, KeyTakenByAnotherClientIsNotRegisteredAndNothingStaysGrabbed) {
  OtherClient other;
  // The other client holds only the NumLock variant of Ctrl+Alt+Shift+A.
  other.grab(kA, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_2);
  const HotKey key = *parse_accelerator("Ctrl+Alt+Shift+KeyA");
  auto refused = hotkeys_->register_hotkey(key);
  // The error may be read only when there is no value, hence an ASSERT before the next line.
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("not registered"), std::string::npos);

  // The variants grabbed before the refusal were let go: a third client can take the plain one.
  OtherClient third;
  // This has to be a connection of its own, because the server refuses a grab only if a different
  // client holds the combination. A variant left behind by hotkeys_ would give an error here.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT, kA,
                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  EXPECT_EQ(error, nullptr);
  free(error);
  xcb_disconnect(c);

  EXPECT_TRUE(hotkeys_->register_hotkey(*parse_accelerator("Ctrl+Alt+Shift+KeyS")));
  // Another spelling of the same hot key, so it must be refused although no other client holds it.
  EXPECT_FALSE(hotkeys_->register_hotkey(*parse_accelerator("ctrl+shift+alt+keys"))) << "taken by this program";
}

TEST_F(HotKeysOnX, PressOfAnInterviewKeyEmitsItsActionOnceAndNotAfterRelease) {
  const HotKey solve = *parse_accelerator("Ctrl+Alt+Shift+KeyS");
  // Registering brings the key press in, but the action name comes from the registered map, which
  // the test fills by hand.
  ASSERT_TRUE(hotkeys_->register_hotkey(solve));
  (**interview_.registered.lock())[solve] = "interviewSolve";

  OtherClient keyboard;
  // The modifiers stay down until the end of the test, so each later press of S is the full
  // combination.
  for (std::uint8_t k : {kCtrl, kAlt, kShift}) keyboard.key(k, true);
  keyboard.key(kS, true);
  run_main_loop_until([&] { return !shortcuts_.empty(); });
  keyboard.key(kS, true);  // what a held key sends with detectable auto-repeat
  keyboard.key(kS, true);
  // Leaves time for wrong repeats to arrive; three presses without a release must count as one.
  run_main_loop_for(std::chrono::milliseconds(150));
  keyboard.key(kS, false);
  run_main_loop_for(std::chrono::milliseconds(100));
  EXPECT_EQ(shortcuts_, (std::vector<std::string>{"interviewSolve"}));

  // NumLock on does not change what the combination does.
  keyboard.key(kNumLock, true);
  keyboard.key(kNumLock, false);
  // NumLock now adds its modifier bit to the key event. A grab matches modifiers exactly, so this
  // press arrives only if that variant was grabbed too.
  keyboard.key(kS, true);
  keyboard.key(kS, false);
  // A second tap turns NumLock off again, as its state belongs to the server and would outlast the
  // test.
  keyboard.key(kNumLock, true);
  keyboard.key(kNumLock, false);
  run_main_loop_until([&] { return shortcuts_.size() >= 2; });
  EXPECT_EQ(shortcuts_.size(), 2u);

  // Once released from the map the key triggers nothing.
  (**interview_.registered.lock()).clear();
  hotkeys_->unregister_hotkey(solve);
  keyboard.key(kS, true);
  keyboard.key(kS, false);
  for (std::uint8_t k : {kShift, kAlt, kCtrl}) keyboard.key(k, false);
  run_main_loop_for(std::chrono::milliseconds(150));
  EXPECT_EQ(shortcuts_.size(), 2u);
}

TEST_F(HotKeysOnX, DefaultShortcutWinsAndEmitsItsAction) {
  ASSERT_TRUE(hotkeys_->register_hotkey(kDefaultShortcuts[0].key));
  (**interview_.registered.lock())[kDefaultShortcuts[0].key] = "interviewSolve";
  OtherClient keyboard;
  keyboard.key(kCtrl, true);
  keyboard.key(65, true);  // Space
  keyboard.key(65, false);
  keyboard.key(kCtrl, false);
  run_main_loop_until([&] { return !shortcuts_.empty(); });
  // Keeps going after the first event, so that a second one for the interview action would be
  // noticed.
  run_main_loop_for(std::chrono::milliseconds(100));
  EXPECT_EQ(shortcuts_, (std::vector<std::string>{"suggest"}));
}

}  // namespace
}  // namespace norvu
