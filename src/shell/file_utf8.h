#pragma once
#include <string>
#include <string_view>

namespace norvu {

// Well-formed UTF-8 as the Unicode standard defines it: no overlong forms, surrogates or values past
// U+10FFFF. NUL is an ordinary character.
bool is_valid_utf8(std::string_view bytes);

// File names are bytes on Linux; the page sees them as text, with each ill-formed sequence (its maximal
// subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace norvu
