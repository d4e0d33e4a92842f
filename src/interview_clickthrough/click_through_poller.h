#pragma once
#include <map>
#include <stop_token>
#include <optional>
#include <string>
#include <string_view>

#include "interview_clickthrough/click_regions.h"
#include "interview_clickthrough/click_through_state.h"

namespace norvu {

struct AppServices;

struct PointerInput {
  std::optional<ScreenPoint> cursor;  // empty when it could not be read
  bool alt_held = false;
  bool button_held = false;
};

// What the poller asks of the desktop.
class ClickThroughDesktop {
 public:
  virtual ~ClickThroughDesktop() = default;
  virtual bool has_window(std::string_view label) = 0;
  virtual std::optional<bool> is_visible(std::string_view label) = 0;  // empty: could not be read
  virtual PointerInput read_input() = 0;
  virtual std::optional<ScreenPoint> outer_position(std::string_view label) = 0;
  virtual bool set_ignore_cursor_events(std::string_view label, bool ignore) = 0;
};

// One poller's memory of what it last applied to each window (true: the window lets the cursor through).
class ClickThroughCycle {
 public:
  // One cycle; false when no watched window was visible (nothing else was read).
  bool run(ClickThroughDesktop& desktop, ClickThroughState& state);
  const std::map<std::string, bool, std::less<>>& applied() const { return applied_; }
  // Whether the last cycle saw a shown window with enabled regions: only then can the pointer alone change
  // a decision, so only then must the next cycle come on the clock rather than on a change.
  bool tracking() const { return tracking_; }

 private:
  void forget(ClickThroughDesktop& desktop, std::string_view label);
  std::map<std::string, bool, std::less<>> applied_;
  bool tracking_ = false;
};

// Body of the click-through poller thread: runs for the life of the process, on a 50 ms cycle while a
// shown side window has enabled regions and otherwise asleep until `ClickThroughState::changes` moves.
void click_through_poller(AppServices& app, std::stop_token stop);

}  // namespace norvu
