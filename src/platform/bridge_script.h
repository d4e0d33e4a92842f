#pragma once
#include <string>
#include <string_view>

namespace norvu {

// The page's only road to native code, installed at document start in every window.
std::string bridge_script(std::string_view window_label);

// Installed at document start in the main window only: posts once to the "norvuStarted" message handler
// when the page has painted its first content and ended its own start (reading the saved calls), at the
// latest a few seconds after that paint, so that the side pages, which share its web process, start
// loading only then.
std::string_view main_started_script();

// Installed at document start in every window once the pages' web process has ended: the page's loads
// from then on know they come after an end ("window.__NORVU_RESTARTED__"), not after a start of the program.
std::string_view page_restarted_script();

}  // namespace norvu
