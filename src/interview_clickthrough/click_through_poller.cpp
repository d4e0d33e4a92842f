/*
 * Keeps the input pass-through of the side windows in step with the pointer, the Alt key and the
 * stored regions. A cycle first drops hidden windows, then reads the input once, copies the
 * regions and decides window by window, calling the desktop only where the decision differs from
 * the one last applied. Window questions are answered on the main thread, while the X requests are
 * made from the poller's own thread.
 */
#include "interview_clickthrough/click_through_poller.h"

#include <array>
#include <chrono>
#include <vector>

#include "app_services.h"
#include "platform/x11_input.h"
#include "runtime/on_main.h"

namespace norvu {
namespace {

constexpr std::array<std::string_view, 2> kWatched = {"panel", "interview"};
constexpr auto kCycle = std::chrono::milliseconds(50);

// The desktop as the running program sees it: window questions go to the main thread, pointer and input
// shapes to an X connection of the poller's own.
class LiveDesktop final : public ClickThroughDesktop {
 public:
  LiveDesktop(WindowHost& windows, X11Input* input) : windows_(windows), input_(input) {}

  bool has_window(std::string_view label) override {
    return call_on_main([&] { return windows_.exists(label); });
  }
  std::optional<bool> is_visible(std::string_view label) override {
    return call_on_main([&] { return windows_.is_visible(label); });
  }
  PointerInput read_input() override {
    // Without an X connection the cursor stays unknown, which makes the decision false for every
    // window.
    if (input_ == nullptr) return {};
    const PointerSnapshot p = input_->pointer();
    PointerInput out{std::nullopt, p.alt_held, p.button_held};
    if (p.cursor_known) out.cursor = ScreenPoint{p.x, p.y};
    return out;
  }
  std::optional<ScreenPoint> outer_position(std::string_view label) override {
    const unsigned long id = call_on_main([&] { return windows_.native_window(label); });
    if (input_ == nullptr || id == 0) return std::nullopt;
    auto origin = input_->window_origin(id);
    if (!origin) return std::nullopt;
    return ScreenPoint{origin->first, origin->second};
  }
  bool set_ignore_cursor_events(std::string_view label, bool ignore) override {
    const unsigned long id = call_on_main([&] { return windows_.native_window(label); });
    return input_ != nullptr && id != 0 && input_->set_input_passthrough(id, ignore);
  }

 private:
  WindowHost& windows_;
  X11Input* input_;
};

}  // namespace

// Makes a hidden window take clicks again if it was letting them through. The entry goes even when
// the desktop call fails, so a window shown again counts as taking clicks.
void ClickThroughCycle::forget(ClickThroughDesktop& desktop, std::string_view label) {
  auto it = applied_.find(label);
  if (it == applied_.end()) return;
  const bool was_ignoring = it->second;
  applied_.erase(it);
  if (was_ignoring) desktop.set_ignore_cursor_events(label, false);
}

bool ClickThroughCycle::run(ClickThroughDesktop& desktop, ClickThroughState& state) {
  tracking_ = false;
  std::vector<std::string_view> shown;
  for (std::string_view label : kWatched) {
    if (!desktop.has_window(label)) continue;
    if (desktop.is_visible(label).value_or(false)) shown.push_back(label);
    else forget(desktop, label);
  }
  if (shown.empty()) return false;

  const PointerInput input = desktop.read_input();
  std::map<std::string, ClickRegions, std::less<>> regions;
  // Copied so that the lock is not held during the desktop calls below. If the lock cannot be had,
  // the map stays empty and shown windows are decided as taking clicks.
  if (auto locked = state.regions.lock()) regions = **locked;

  for (std::string_view label : shown) {
    auto entry = regions.find(label);
    const ClickRegions* window_regions = entry == regions.end() ? nullptr : &entry->second;
    // Set before the button test, so that a drag keeps the clock running and the decision it puts
    // off is made soon after the release.
    if (window_regions != nullptr && window_regions->enabled) tracking_ = true;
    if (input.button_held) continue;  // never change a window under a drag or a click in progress
    std::optional<ScreenPoint> origin;
    // The position costs a trip to the main thread and an X request, so it is asked for only when
    // the decision can depend on it.
    if (input.cursor && !input.alt_held && window_regions != nullptr) origin = desktop.outer_position(label);
    const bool decision = decide_click_through(input.cursor, input.alt_held, window_regions, origin);
    auto cached = applied_.find(label);
    // A window with no entry counts as taking clicks, so a first decision of false needs no call.
    const bool current = cached != applied_.end() && cached->second;
    if (decision == current) continue;
    // Remembered only on success, so a failed change is tried again in the next cycle.
    if (desktop.set_ignore_cursor_events(label, decision)) applied_[std::string(label)] = decision;
  }
  return true;
}

void click_through_poller(AppServices& app, std::stop_token stop) {
  auto input = X11Input::open();
  LiveDesktop desktop(app.windows, input ? input->get() : nullptr);
  ClickThroughCycle cycle;
  ChangeSignal& changes = app.state.click_through->changes;
  while (!stop.stop_requested()) {
    // Read before the cycle, so that a change arriving while it runs ends the wait at once instead
    // of being slept through.
    const std::uint64_t seen = changes.count();
    cycle.run(desktop, *app.state.click_through);
    if (cycle.tracking()) changes.wait_past_for(seen, kCycle, stop);
    else changes.wait_past(seen, stop);
  }
}

}  // namespace norvu
