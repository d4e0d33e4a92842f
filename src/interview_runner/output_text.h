#pragma once
#include <string>
#include <string_view>

namespace norvu {

// The captured bytes as UTF-8 text: each ill-formed sequence (its maximal subpart, as the Unicode
// standard counts it) becomes U+FFFD, so a character cut by the output cap ends the text as U+FFFD.
std::string output_text(std::string_view bytes);

}  // namespace norvu
