#pragma once
#include <string>
#include <string_view>

namespace norvu {

// The page's only road to native code, installed at document start in every window.
std::string bridge_script(std::string_view window_label);

// Installed at document start in the main window only: posts once to the "norvuPainted" message handler
// when the page first paints content, so that the side pages start loading only after it.
std::string_view first_paint_script();

}  // namespace norvu
