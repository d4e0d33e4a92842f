/*
 * Registers the page's commands for showing, hiding, querying and changing windows, each passed on
 * to the window host. Most commands keep no state here, but the panel has two pieces: whether it
 * was placed, and its bounds from before it became a pill. Each has its own lock, held while the
 * window calls run, so that a decision and its effect stay together. Arguments are read before a
 * window is touched, and a bad one returns its error.
 */
#include "desktop/window_commands.h"

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "desktop/launch.h"
#include "desktop/panel_geometry.h"

namespace norvu {

namespace {

constexpr std::string_view kPanel = "panel";

// The first show_panel of the process puts the panel at the edge of main's monitor; later ones leave it
// where the user put it.
void place_panel_once(AppServices& app) {
  PanelState& state = *app.state.panel;
  std::lock_guard lock(state.placed_mutex);
  if (!state.placed) {
    auto monitor = app.windows.current_monitor("main");
    // Main may have no current monitor, so the primary one serves as the fallback.
    if (!monitor) monitor = app.windows.primary_monitor(kPanel);
    const auto size = app.windows.outer_size(kPanel);
    if (monitor && size) {
      const PanelPlacement placed = place_panel(*monitor, *size);
      app.windows.set_size(kPanel, placed.size);
      app.windows.set_position(kPanel, placed.position);
    }
    // Set even when the monitor or size was unknown: placement is tried once, and a later call
    // will not move a panel the user may have arranged.
    state.placed = true;
  }
  // Outside the condition, so later calls still show and focus the panel where it is.
  app.windows.show(kPanel);
  app.windows.focus(kPanel);
}

void set_pill(AppServices& app, bool pill) {
  PanelState& state = *app.state.panel;
  WindowHost& windows = app.windows;
  std::lock_guard lock(state.bounds_mutex);
  if (pill) {
    // The bounds must be read before the resize below, or the pill's own size would be saved. If
    // either query fails, what was saved earlier stays.
    const auto size = windows.outer_size(kPanel);
    const auto position = windows.outer_position(kPanel);
    if (size && position) state.saved_bounds = PanelBounds{*size, *position};
    // The minimum drops first, because the pill's 64x150 lies below the panel's usual minimum of
    // 320x420 and the resize could otherwise be held to that.
    windows.set_min_logical_size(kPanel, kPillWidth, kPillHeight);
    windows.set_logical_size(kPanel, kPillWidth, kPillHeight);
    // Without a monitor the pill keeps its current position. On a 3840x2160 monitor at 0,0 with
    // scale 2 it goes to 1848,465.
    if (const auto monitor = windows.current_monitor(kPanel)) {
      const LogicalPoint at = pill_position(*monitor);
      windows.set_logical_position(kPanel, at.x, at.y);
    }
    windows.set_resizable(kPanel, false);
  } else {
    // Undoes the pill's restrictions before the saved size is applied, so the window can grow
    // again.
    windows.set_resizable(kPanel, true);
    windows.set_min_logical_size(kPanel, kPanelMinWidth, kPanelMinHeight);
    // Takes the bounds and clears them in one step, so a repeated request to leave the pill does
    // not throw the panel back to an old place. With nothing saved, only the limits change.
    if (auto saved = std::exchange(state.saved_bounds, std::nullopt)) {
      windows.set_size(kPanel, saved->size);
      windows.set_position(kPanel, saved->position);
    }
  }
}

// Registers a command that shows, hides or asks about one window; a missing window does nothing.
void add_show(CommandTable& table, std::string name, std::string label) {
  // The label is captured by value because the handler runs long after this function's parameter
  // is gone.
  table.add_main(std::move(name), [label](const Args&, CallContext& call) -> CommandResult {
    if (call.app->windows.exists(label)) {
      call.app->windows.show(label);
      call.app->windows.focus(label);
    }
    return nullptr;
  });
}

void add_hide(CommandTable& table, std::string name, std::string label) {
  table.add_main(std::move(name), [label](const Args&, CallContext& call) -> CommandResult {
    call.app->windows.hide(label);
    return nullptr;
  });
}

void add_visible(CommandTable& table, std::string name, std::string label) {
  table.add_main(std::move(name), [label](const Args&, CallContext& call) -> CommandResult {
    // The existence test comes first, so a missing window answers false without being queried.
    return call.app->windows.exists(label) && call.app->windows.is_visible(label);
  });
}

}  // namespace

void register_window_commands(CommandTable& table) {
  table.add_main("show_main", [](const Args&, CallContext& call) -> CommandResult {
    show_main_window(*call.app);
    return nullptr;
  });
  table.add_main("show_panel", [](const Args&, CallContext& call) -> CommandResult {
    if (call.app->windows.exists(kPanel)) place_panel_once(*call.app);
    return nullptr;
  });
  add_hide(table, "hide_panel", "panel");
  add_visible(table, "panel_visible", "panel");
  add_show(table, "show_interview", "interview");
  add_hide(table, "hide_interview", "interview");
  add_visible(table, "interview_visible", "interview");
  add_show(table, "show_repo", "repo");
  add_hide(table, "hide_repo", "repo");

  table.add_main("set_panel_pinned", [](const Args& args, CallContext& call) -> CommandResult {
    auto pinned = args.get<bool>("pinned");
    if (!pinned) return std::unexpected(pinned.error());
    if (call.app->windows.exists(kPanel)) call.app->windows.set_always_on_top(kPanel, *pinned);
    return nullptr;
  });
  table.add_main("set_panel_pill", [](const Args& args, CallContext& call) -> CommandResult {
    auto pill = args.get<bool>("pill");
    if (!pill) return std::unexpected(pill.error());
    if (call.app->windows.exists(kPanel)) set_pill(*call.app, *pill);
    return nullptr;
  });
  // Moves the calling page's own window, never another: a frameless window's header is its title bar.
  table.add_main("start_window_move", [](const Args&, CallContext& call) -> CommandResult {
    // The window comes from the call itself, not from an argument, so a page cannot name another
    // one.
    if (!call.app->windows.begin_move(call.window)) return std::unexpected("no primary button is down on this window");
    return nullptr;
  });
  table.add_main("set_panel_frosted", [](const Args& args, CallContext& call) -> CommandResult {
    auto frosted = args.get<bool>("frosted");
    if (!frosted) return std::unexpected(frosted.error());
    // Unlike the pin and the pill, which any caller of the command may change, the background is
    // refused unless the panel's own page asks.
    if (call.window != kPanel) return std::unexpected("This window cannot change the panel background");
    if (!call.app->windows.set_frosted(kPanel, *frosted))
      return std::unexpected("Couldn't change the panel background");
    return nullptr;
  });
}

}  // namespace norvu
