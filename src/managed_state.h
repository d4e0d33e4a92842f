#pragma once
#include <expected>
#include <memory>
#include <string>

#include "capture/capture_state.h"
#include "desktop/panel_state.h"
#include "files/call_head_prefetch.h"
#include "http/http_state.h"
#include "interview_clickthrough/click_through_state.h"
#include "interview_shortcuts/interview_shortcuts.h"
#include "micwatch/rule_state.h"
#include "platform/web_large_pages.h"
#include "screen/screen_state.h"
#include "updater/update_state.h"

namespace norvu {

// The managed state objects, built at start-up in this order and alive until the process ends.
// Nothing else in the program is global and mutable.
struct ManagedState {
  // First: it sets the web process's environment, before any thread starts.
  std::unique_ptr<WebLargePages> web_large_pages;
  std::unique_ptr<RuleState> rules;
  std::unique_ptr<HttpState> http;
  std::unique_ptr<CaptureState> capture;
  std::unique_ptr<PanelState> panel;
  std::unique_ptr<InterviewShortcuts> interview_shortcuts;
  std::unique_ptr<ClickThroughState> click_through;
  std::unique_ptr<ScreenState> screen;
  std::unique_ptr<UpdateState> update;
  std::unique_ptr<CallHeadPrefetch> call_heads;
};

// Fails only when the HTTP client cannot be built.
std::expected<ManagedState, std::string> make_managed_state();

}  // namespace norvu
