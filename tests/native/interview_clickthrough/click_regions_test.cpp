/*
 * Follows click regions from JSON to a decision. parse_click_rects turns a command argument into
 * rectangles, store_click_regions checks them and files them under a window label in
 * ClickThroughState, and decide_click_through weighs one window's regions against the cursor. Each
 * stage is tested on its own, so a decision test builds its regions directly instead of storing
 * them first. The stored map sits behind a lock that can refuse, which is why its result is tested
 * before use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interview_clickthrough/click_regions.h"

namespace norvu {
namespace {

// Wraps the list as the `pass` argument of the command. The returned rectangles and error text are
// owned values, so they outlive the local `args`.
std::expected<std::vector<Rect>, std::string> parse(const Json& pass) {
  const Json args = {{"pass", pass}};
  return parse_click_rects(Args(args, "set_click_through_regions"), "pass");
}

TEST(ClickRects, ObjectAndArrayFormsStoredAsSent) {
  // Unknown keys such as `x` and `width` are ignored and key order does not matter; the array form
  // is read as left, top, right, bottom.
  auto rects = parse(Json::parse(R"([{"x":1,"left":-5.5,"top":20,"width":3,"right":110,"bottom":220,"height":9},
                                     [10, 20, 110.25, 220], {"bottom":1,"right":0,"top":2,"left":5}])"));
  ASSERT_TRUE(rects) << rects.error();
  ASSERT_EQ(rects->size(), 3u);
  EXPECT_EQ((*rects)[0].left, -5.5);
  EXPECT_EQ((*rects)[0].bottom, 220);
  EXPECT_EQ((*rects)[1].right, 110.25);
  EXPECT_EQ((*rects)[2].left, 5);  // inverted, kept as is
  EXPECT_EQ((*rects)[2].right, 0);
}

TEST(ClickRects, MalformedListsNameTheArgument) {
  // Each entry breaks one rule: missing edges, three or five numbers instead of four, a null or
  // text edge, or an element that is neither object nor array.
  for (const char* bad : {R"({"left":1})", R"([[1,2,3]])", R"([[1,2,3,4,5]])", R"([{"left":0,"top":0,"right":1}])",
                          R"([{"left":null,"top":0,"right":1,"bottom":1}])", R"([[1,"2",3,4]])", R"([5])", R"([null])"}) {
    auto rects = parse(Json::parse(bad));
    ASSERT_FALSE(rects) << bad;
    EXPECT_TRUE(rects.error().starts_with("invalid args `pass` for command `set_click_through_regions`: ")) << rects.error();
  }
  const Json no_pass = Json::object();
  EXPECT_FALSE(parse_click_rects(Args(no_pass, "set_click_through_regions"), "pass"));
  // The fixed prefix does not contain "bottom", so a match proves that the reason names the
  // missing edge.
  EXPECT_NE(parse(Json::parse(R"([{"left":0,"top":0,"right":1}])")).error().find("bottom"), std::string::npos);
}

// The row with "main" and scale 9 is wrong in two ways and gets the window message, which pins the
// order of the checks. Scales from 0.25 to 8 are accepted with both ends included, and either list
// may hold 1000 rectangles but not 1001.
TEST(StoreClickRegions, WindowFirstThenLimitsThenStore) {
  ClickThroughState state;
  const std::vector<Rect> one = {Rect{0, 0, 10, 10}};
  const std::vector<Rect> many(1000, Rect{});
  const std::vector<Rect> too_many(1001, Rect{});
  struct Case {
    const char* window;
    double scale;
    std::size_t pass, keep;
    const char* error;  // null: stored
  };
  // Every ordered comparison with NaN is false, so a check written as "below the minimum or above
  // the maximum" would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // All rows share one state. The refused ones must leave no entry behind, which the map size
  // after the loop confirms.
  for (const Case& c : std::vector<Case>{
           {"main", 1, 1, 0, "This window cannot pass clicks through"},
           {"repo", 1, 1, 0, "This window cannot pass clicks through"},
           {"main", 9, 1, 0, "This window cannot pass clicks through"},
           {"panel", 0.2499, 1, 0, "Invalid click regions"},
           {"panel", 8.0001, 1, 0, "Invalid click regions"},
           {"panel", nan, 1, 0, "Invalid click regions"},
           {"panel", inf, 1, 0, "Invalid click regions"},
           {"panel", 1, 1001, 0, "Invalid click regions"},
           {"interview", 1, 0, 1001, "Invalid click regions"},
           {"panel", 0.25, 1000, 1000, nullptr},
           {"interview", 8, 0, 0, nullptr},
       }) {
    SCOPED_TRACE(std::string(c.window) + " " + std::to_string(c.scale));
    auto list = [&](std::size_t n) { return n == 1 ? one : n == 1000 ? many : n == 1001 ? too_many : std::vector<Rect>{}; };
    auto stored = store_click_regions(c.window, state, true, c.scale, list(c.pass), list(c.keep));
    if (c.error) EXPECT_EQ(stored.error(), c.error);
    else EXPECT_TRUE(stored);
  }
  auto map = state.regions.lock();
  ASSERT_TRUE(map);
  // The two entries are "panel" and "interview"; a stored "main" or "repo" would raise the count.
  EXPECT_EQ((*map)->size(), 2u);
  EXPECT_EQ((*map)->at("panel").pass.size(), 1000u);
  EXPECT_EQ((*map)->at("panel").scale, 0.25);
}

TEST(StoreClickRegions, PoisonedLockRefusesEveryLaterCall) {
  ClickThroughState state;
  try {
    // The guard has to live inside the try block: it is destroyed while the exception unwinds, and
    // that is what poisons the lock. Two calls follow, to show that a refusal does not clear the
    // poisoning.
    auto held = state.regions.lock();
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(store_click_regions("panel", state, true, 1, {}, {}).error(), "Click regions unavailable");
}

TEST(ClickDecision, HalfOpenEdgesKeepOverPassScaleAndSwitches) {
  // Rectangles are in window units and the cursor in screen pixels, so a point is (cursor -
  // origin) / scale. With origin (1000, 500) and scale 2, the cursor (1300, 600) becomes (150,
  // 50).
  const ClickRegions regions{{Rect{0, 0, 150, 50}, Rect{150, 50, 151, 51}}, {Rect{10, 10, 20, 20}}, 2, true};
  const ScreenPoint origin{1000, 500};
  struct Case {
    const char* name;
    std::optional<ScreenPoint> cursor;
    bool alt;
    bool want;
  };
  // Inside keep, (1030, 530) becomes (15, 15), which the first pass rectangle also covers, so keep
  // wins. Left of the window, 999 becomes -0.5; rounding that towards zero would wrongly put it
  // inside the first rectangle.
  for (const Case& c : std::vector<Case>{
           {"(150, 50) lies on the excluded edges of the first and inside the second", ScreenPoint{1300, 600}, false, true},
           {"(149.5, 49.5) inside the first", ScreenPoint{1299, 599}, false, true},
           {"inside keep", ScreenPoint{1030, 530}, false, false},
           {"Alt held", ScreenPoint{1299, 599}, true, false},
           {"cursor unknown", std::nullopt, false, false},
           {"left of the window", ScreenPoint{999, 500}, false, false},
           {"(151, 51) outside both", ScreenPoint{1302, 602}, false, false},
       }) {
    EXPECT_EQ(decide_click_through(c.cursor, c.alt, &regions, origin), c.want) << c.name;
  }
  // This cursor passes clicks in the table above, so each false here comes from the one thing
  // changed: no regions, no known origin, or the switch turned off.
  EXPECT_FALSE(decide_click_through(ScreenPoint{1299, 599}, false, nullptr, origin));
  EXPECT_FALSE(decide_click_through(ScreenPoint{1299, 599}, false, &regions, std::nullopt));
  ClickRegions off = regions;
  off.enabled = false;
  EXPECT_FALSE(decide_click_through(ScreenPoint{1299, 599}, false, &off, origin));
  ClickRegions empty_pass{{}, {}, 1, true};
  EXPECT_FALSE(decide_click_through(ScreenPoint{1001, 501}, false, &empty_pass, origin));
}

}  // namespace
}  // namespace norvu
