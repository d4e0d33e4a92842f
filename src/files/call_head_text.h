#pragma once
#include <string>

namespace norvu {

// A call file's head: its text with the values of the top-level "lines" and "suggestions" members
// replaced by [], so that the list of a long call crosses the bridge without its transcript. A text the
// page's own reader might take otherwise (not a valid JSON object, a member name written with escapes,
// a byte-order mark) comes back whole, so the page refuses or reads it exactly as before.
std::string call_head_text(std::string text);

}  // namespace norvu
