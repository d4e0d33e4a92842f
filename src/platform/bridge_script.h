#pragma once
#include <string>
#include <string_view>

namespace norvu {

// The page's only road to native code, installed at document start in every window.
std::string bridge_script(std::string_view window_label);

}  // namespace norvu
