#pragma once
#include <string>
#include <string_view>

namespace norvu {

// Well-formed UTF-8 as the Unicode standard defines it: no overlong forms, surrogates or values past
// U+10FFFF. NUL is an ordinary character.
bool is_valid_utf8(std::string_view bytes);

// Bytes as text, each ill-formed sequence (its maximal subpart, as the Unicode standard counts it)
// replaced by U+FFFD: file names, which are bytes on Linux, and a test program's captured output.
std::string utf8_lossy(std::string_view bytes);

}  // namespace norvu
