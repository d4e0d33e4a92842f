#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/args.h"
#include "interview_clickthrough/click_through_state.h"

namespace norvu {

// Reads the list argument `key` ("pass" or "keep"); the error is the full argument error.
std::expected<std::vector<Rect>, std::string> parse_click_rects(const Args& args, std::string_view key);

// Stores a window's regions, replacing what it sent before. Takes the lists over.
std::expected<void, std::string> store_click_regions(std::string_view window, ClickThroughState& state, bool enabled,
                                                     double scale, std::vector<Rect> pass, std::vector<Rect> keep);

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// Whether a window should let the cursor through. `cursor` is empty when it could not be read, `regions`
// null when the window never sent any, `window_origin` empty when the window's position is unknown.
bool decide_click_through(std::optional<ScreenPoint> cursor, bool alt_held, const ClickRegions* regions,
                          std::optional<ScreenPoint> window_origin);

}  // namespace norvu
