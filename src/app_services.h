#pragma once
#include "app_context/app_context.h"
#include "bridge/events.h"
#include "desktop/window_host.h"
#include "managed_state.h"
#include "platform/hotkey.h"
#include "runtime/runtime.h"

namespace norvu {

struct Desktop;

// What commands and background threads reach of the running program. Built once at start-up.
struct AppServices {
  const AppContext& context;
  ManagedState& state;
  EventBus& events;
  Runtime& runtime;
  WindowHost& windows;
  // System-wide hot keys; null when the X display could not be reached for them.
  HotKeyFacility* hotkeys = nullptr;
  // The tray, the default handlers, notifications, start at log-in and what the pages listen to.
  Desktop* desktop = nullptr;
};

}  // namespace norvu
