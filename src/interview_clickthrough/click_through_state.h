#pragma once
#include <map>
#include <string>
#include <vector>

#include "runtime/change_signal.h"
#include "runtime/guarded.h"

namespace norvu {

// A rectangle in page pixels from the top-left of the page; left and top inclusive, right and bottom
// exclusive. Stored as sent: never normalised or clipped, so an inverted one simply holds no point.
struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool contains(double x, double y) const { return left <= x && x < right && top <= y && y < bottom; }
};

// What one window's page sent last.
struct ClickRegions {
  std::vector<Rect> pass;  // clicks here go to the application behind
  std::vector<Rect> keep;  // keep wins over pass
  double scale = 1;        // physical pixels per page pixel
  bool enabled = false;
};

// Each window's click regions, written by set_click_through_regions and read by the poller.
struct ClickThroughState {
  Guarded<std::map<std::string, ClickRegions, std::less<>>> regions;
  // Counts what may start or stop the poller: stored regions, and a side window shown or hidden. Between
  // them the poller sleeps, so an idle program is not woken 20 times a second.
  ChangeSignal changes;
};

}  // namespace norvu
