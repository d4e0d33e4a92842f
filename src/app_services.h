#pragma once
#include "app_context/app_context.h"
#include "bridge/events.h"
#include "managed_state.h"
#include "runtime.h"
#include "shell/window_host.h"

namespace norvu {

// What commands and background threads reach of the running program. Built once at start-up.
struct AppServices {
  const AppContext& context;
  ManagedState& state;
  EventBus& events;
  Runtime& runtime;
  WindowHost& windows;
};

}  // namespace norvu
