/*
 * Builds the state objects one by one and returns them in one bundle, or the error text of
 * HttpState::create, the one step whose failure is returned.
 */
#include "managed_state.h"

namespace norvu {

std::expected<ManagedState, std::string> make_managed_state() {
  ManagedState state;
  state.web_large_pages = std::make_unique<WebLargePages>();
  state.rules = std::make_unique<RuleState>();
  auto http = HttpState::create();
  // Leaving here destroys the objects built so far along with the local bundle.
  if (!http) return std::unexpected(http.error());
  state.http = std::move(*http);
  state.capture = std::make_unique<CaptureState>();
  state.panel = std::make_unique<PanelState>();
  state.interview_shortcuts = std::make_unique<InterviewShortcuts>();
  state.click_through = std::make_unique<ClickThroughState>();
  state.screen = std::make_unique<ScreenState>();
  state.update = std::make_unique<UpdateState>();
  state.call_heads = std::make_unique<CallHeadPrefetch>();
  return state;
}

}  // namespace norvu
