/*
 * Reads the rectangles a page sends, stores them per window and decides whether the pointer's
 * place calls for letting clicks through. Storing checks the whole request before it takes the
 * lock, so a refused request leaves the window's earlier regions as they were. A successful store
 * ends with a change signal, which wakes the poller, and the decision itself touches no shared
 * state.
 */
#include "interview_clickthrough/click_regions.h"

#include <array>
#include <cmath>

namespace norvu {
namespace {

// Applies to each list on its own, so one window can hold up to 2000 rectangles.
constexpr std::size_t kMaxRects = 1000;
constexpr std::array<std::string_view, 4> kEdges = {"left", "top", "right", "bottom"};

// Accepts an object with the four named edges or an array in the order of kEdges. In an object,
// unknown keys are ignored, and a wrongly typed edge is reported before a missing one, because the
// gaps are looked for only after the first loop.
std::expected<Rect, std::string> read_rect(const Json& item) {
  std::array<std::optional<double>, 4> edges;
  if (item.is_object()) {
    for (std::size_t i = 0; i < kEdges.size(); ++i) {
      auto it = item.find(kEdges[i]);
      if (it == item.end()) continue;
      if (!it->is_number()) return std::unexpected(type_mismatch(*it, "f64"));
      edges[i] = it->get<double>();
    }
    for (std::size_t i = 0; i < kEdges.size(); ++i)
      if (!edges[i]) return std::unexpected("missing field `" + std::string(kEdges[i]) + "`");
  } else if (item.is_array()) {
    if (item.size() != 4)
      return std::unexpected("invalid length " + std::to_string(item.size()) + ", expected 4 numbers");
    for (std::size_t i = 0; i < 4; ++i) {
      if (!item[i].is_number()) return std::unexpected(type_mismatch(item[i], "f64"));
      edges[i] = item[i].get<double>();
    }
  } else {
    return std::unexpected(type_mismatch(item, "struct Rect"));
  }
  return Rect{*edges[0], *edges[1], *edges[2], *edges[3]};
}

bool inside_any(const std::vector<Rect>& rects, double x, double y) {
  for (const Rect& r : rects)
    if (r.contains(x, y)) return true;
  return false;
}

}  // namespace

// One bad item refuses the whole list; an empty list is valid and gives no rectangles.
std::expected<std::vector<Rect>, std::string> parse_click_rects(const Args& args, std::string_view key) {
  auto list = args.get<Json>(key);
  if (!list) return std::unexpected(list.error());
  if (!list->is_array()) return std::unexpected(args.error(key, type_mismatch(*list, "a sequence")));
  std::vector<Rect> rects;
  rects.reserve(list->size());
  for (const auto& item : *list) {
    auto rect = read_rect(item);
    if (!rect) return std::unexpected(args.error(key, rect.error()));
    rects.push_back(*rect);
  }
  return rects;
}

std::expected<void, std::string> store_click_regions(std::string_view window, ClickThroughState& state, bool enabled,
                                                     double scale, std::vector<Rect> pass, std::vector<Rect> keep) {
  if (window != "panel" && window != "interview") return std::unexpected("This window cannot pass clicks through");
  // The finite test is needed for NaN, which would pass both range comparisons.
  if (!std::isfinite(scale) || scale < 0.25 || scale > 8 || pass.size() > kMaxRects || keep.size() > kMaxRects)
    return std::unexpected("Invalid click regions");
  auto regions = state.regions.lock();
  if (!regions) return std::unexpected("Click regions unavailable");
  (**regions)[std::string(window)] = ClickRegions{std::move(pass), std::move(keep), scale, enabled};
  // Releases the lock before signalling, so the woken poller need not wait for it.
  regions.reset();
  state.changes.changed();
  return {};
}

bool decide_click_through(std::optional<ScreenPoint> cursor, bool alt_held, const ClickRegions* regions,
                          std::optional<ScreenPoint> window_origin) {
  if (!cursor || alt_held || regions == nullptr || !window_origin) return false;
  if (!regions->enabled || !(regions->scale > 0)) return false;
  // Widened to 64 bits because the difference of two ints can overflow. With the cursor at 500,
  // the origin at 200 and a scale of 1.5, x is 200 page pixels.
  const double x = static_cast<double>(static_cast<std::int64_t>(cursor->x) - window_origin->x) / regions->scale;
  const double y = static_cast<double>(static_cast<std::int64_t>(cursor->y) - window_origin->y) / regions->scale;
  return inside_any(regions->pass, x, y) && !inside_any(regions->keep, x, y);
}

}  // namespace norvu
