#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/x11_screen.h"
#include "screen/capture_protection.h"
#include "screen/display_capture.h"
#include "screen/screen_state.h"
#include "screen/window_capture.h"
#include "x_windows.h"

namespace norvu {
namespace {

using testing::XWindows;

constexpr std::uint32_t kOwnPid = 1;  // stands for the program itself
constexpr std::uint32_t kBrowser = 4242;
constexpr std::uint32_t kEditor = 5151;

std::array<std::uint8_t, 3> pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
}

class CaptureOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (scripts/services/with-services --x)";
    x_ = std::make_unique<XWindows>();
    ASSERT_TRUE(x_->ok());
    auto screen = X11Screen::open();
    ASSERT_TRUE(screen) << screen.error();
    screen_ = std::move(*screen);
  }
  std::variant<WindowPicture, NoWindow, std::string> capture(std::optional<std::uint32_t> pid) {
    return capture_app_window(*screen_, pid, kOwnPid);
  }
  std::unique_ptr<XWindows> x_;
  std::unique_ptr<X11Screen> screen_;
};

TEST_F(CaptureOnX, ChoosesTheTopQualifyingWindowOfAnotherProgram) {
  x_->open(0, 0, 600, 400, 0x0000ff, kEditor);
  const auto browser = x_->open(50, 50, 640, 480, 0xff0000, kBrowser);
  x_->open(100, 100, 299, 500, 0x00ff00, kEditor);      // too narrow
  x_->open(100, 100, 800, 199, 0x00ff00, kEditor);      // too low
  x_->open(60, 60, 700, 500, 0xffff00, kOwnPid);        // the program's own window, on top
  x_->open(70, 70, 700, 500, 0xffffff, 0);              // no pid: not a program's window we can name

  auto top = capture(std::nullopt);
  auto* picture = std::get_if<WindowPicture>(&top);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->pid, kBrowser);
  EXPECT_EQ(picture->image.width, 640u);
  EXPECT_EQ(picture->image.height, 480u);

  // With a pid the same rules hold within that program; the lower editor window is the only candidate.
  auto editor = capture(kEditor);
  ASSERT_TRUE(std::holds_alternative<WindowPicture>(editor));
  EXPECT_EQ(std::get<WindowPicture>(editor).pid, kEditor);
  EXPECT_EQ(std::get<WindowPicture>(editor).image.width, 600u);

  EXPECT_EQ(std::get<std::string>(capture(kOwnPid)), "The chosen app has no window to capture");
  EXPECT_EQ(std::get<std::string>(capture(99999)), "The chosen app has no window to capture");
  (void)browser;
}

TEST_F(CaptureOnX, ExactMinimumSizeQualifiesAndSmallOrMinimisedWindowsFallBack) {
  x_->open(0, 0, 299, 500, 0x00ff00, kEditor);
  const auto minimised = x_->open(0, 0, 800, 600, 0x0000ff, kBrowser);
  x_->minimise(minimised);
  EXPECT_TRUE(std::holds_alternative<NoWindow>(capture(std::nullopt)));
  EXPECT_EQ(std::get<std::string>(capture(kBrowser)), "The chosen app has no window to capture");

  x_->restore(minimised);
  ASSERT_TRUE(std::holds_alternative<WindowPicture>(capture(kBrowser)));

  x_->open(10, 10, 300, 200, 0xff00ff, kEditor);
  auto exact = capture(kEditor);
  ASSERT_TRUE(std::holds_alternative<WindowPicture>(exact));
  EXPECT_EQ(pixel(std::get<WindowPicture>(exact).image, 150, 100), (std::array<std::uint8_t, 3>{255, 0, 255}));
}

// A composited window's picture, cut from its frame's when a window manager has put it in one, so that what
// covers it on the screen is not in it.
TEST_F(CaptureOnX, ComposedWindowIsCutFromItsFrameWithoutWhatCoversIt) {
  x_->claim_compositor();
  auto composited = X11Screen::open();  // sees the compositor, which the fixture's connection predates
  ASSERT_TRUE(composited) << composited.error();
  const std::array<std::uint8_t, 3> red{255, 0, 0}, yellow{255, 255, 0};

  const auto [frame, client] = x_->open_framed(100, 100, 400, 300, 0xff0000, 6, 24, 3, 0x808080);
  x_->open(300, 200, 400, 300, 0x00ff00, kEditor);  // covers the client's lower right part on the screen
  auto framed = (*composited)->grab_window(client);
  ASSERT_TRUE(framed) << framed.error();
  EXPECT_EQ(framed->width, 400u);
  EXPECT_EQ(framed->height, 300u);
  for (const auto& [px, py] : {std::pair{0u, 0u}, {399u, 0u}, {0u, 299u}, {399u, 299u}, {300u, 250u}})
    EXPECT_EQ(pixel(*framed, px, py), red) << "at " << px << "," << py;

  // Without a frame the window's own picture is used, its border left out.
  const auto plain = x_->open(800, 100, 320, 240, 0xffff00, kBrowser, false, 4);
  x_->redirect(plain);
  x_->map(plain);
  auto unframed = (*composited)->grab_window(plain);
  ASSERT_TRUE(unframed) << unframed.error();
  EXPECT_EQ(unframed->width, 320u);
  EXPECT_EQ(unframed->height, 240u);
  EXPECT_EQ(pixel(*unframed, 0, 0), yellow);
  EXPECT_EQ(pixel(*unframed, 319, 239), yellow);
  (void)frame;
}

TEST(ClientAreaInFrame, ClipsToTheFramesPicture) {
  struct Case {
    int x, y;
    std::uint32_t w, h;
    std::optional<PixelArea> want;
  };
  const Case cases[] = {
      {3, 27, 400, 300, PixelArea{3, 27, 400, 300}},     // inside a 412 x 336 frame picture
      {-10, 0, 100, 100, PixelArea{0, 0, 90, 100}},      // sticks out on the left
      {350, 300, 100, 100, PixelArea{350, 300, 62, 36}}, // sticks out at the right and the bottom
      {412, 0, 10, 10, std::nullopt},                     // just past the right edge
      {0, 0, 0, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(client_area_in_frame(412, 336, c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y;
}

class TwoMonitors : public CaptureOnX {
 protected:
  void SetUp() override {
    CaptureOnX::SetUp();
    if (IsSkipped()) return;
    // Split the 1280 x 800 screen into a left and a right monitor.
    ASSERT_EQ(std::system("xrandr --setmonitor norvu-left 640/169x800/212+0+0 none >/dev/null 2>&1 && "
                          "xrandr --setmonitor norvu-right 640/169x800/212+640+0 none >/dev/null 2>&1"),
              0);
  }
  void TearDown() override {
    if (x_) std::system("xrandr --delmonitor norvu-left >/dev/null 2>&1; xrandr --delmonitor norvu-right >/dev/null 2>&1");
  }
};

TEST_F(TwoMonitors, CapturesTheMonitorUnderThePointerWithoutTheProgramsWindows) {
  x_->open(0, 0, 640, 800, 0x0000ff, kEditor);    // fills the left monitor
  x_->open(640, 0, 640, 800, 0x00ff00, kBrowser);  // fills the right monitor
  const auto main = x_->open(700, 100, 300, 300, 0xff0000, kOwnPid);
  const auto panel = x_->open(660, 500, 200, 200, 0xffff00, kOwnPid);
  std::map<std::string, unsigned long, std::less<>> ours = {{"main", main}, {"panel", panel}};
  WindowLookup lookup = [&ours](std::string_view label) {
    auto it = ours.find(label);
    return it == ours.end() ? 0ul : it->second;
  };
  ScreenState state;

  x_->warp_pointer(900, 400);
  auto right = capture_display_under_cursor(*screen_, lookup, state, std::chrono::milliseconds(0));
  ASSERT_TRUE(right) << right.error();
  EXPECT_EQ(right->width, 640u);
  EXPECT_EQ(right->height, 800u);
  const std::array<std::uint8_t, 3> green{0, 255, 0};
  EXPECT_EQ(pixel(*right, 200, 200), green) << "main window left in the picture";
  EXPECT_EQ(pixel(*right, 100, 600), green) << "panel left in the picture";

  // Put back afterwards: the screen shows our windows again.
  auto whole = screen_->grab_area(MonitorArea{0, 0, 1280, 800});
  ASSERT_TRUE(whole);
  EXPECT_EQ(pixel(*whole, 800, 200), (std::array<std::uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(*whole, 700, 600), (std::array<std::uint8_t, 3>{255, 255, 0}));

  x_->warp_pointer(100, 100);
  auto left = capture_display_under_cursor(*screen_, lookup, state, std::chrono::milliseconds(0));
  ASSERT_TRUE(left);
  EXPECT_EQ(pixel(*left, 320, 400), (std::array<std::uint8_t, 3>{0, 0, 255}));
}

TEST_F(CaptureOnX, PoisonedStateRefusesBothProtectionAndDisplayCapture) {
  WindowLookup none = [](std::string_view) { return 0ul; };
  ScreenState state;
  // Hiding from capture cannot be done on X11; the choice is kept all the same, showing succeeds.
  EXPECT_EQ(set_capture_exclusion(none, state, true).error(), "Screen protection is unavailable");
  EXPECT_TRUE(**state.hidden.lock());
  EXPECT_TRUE(set_capture_exclusion(none, state, false));
  EXPECT_FALSE(**state.hidden.lock());

  try {
    auto held = state.hidden.lock();
    throw std::runtime_error("fault while holding the lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(set_capture_exclusion(none, state, false).error(), "Screen protection is unavailable");
  EXPECT_EQ(capture_display_under_cursor(*screen_, none, state).error(), "Screen protection is unavailable");
}

}  // namespace
}  // namespace norvu
