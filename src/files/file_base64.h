#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace norvu {

// Standard Base64 read strictly: the "+" and "/" alphabet, "=" padding to a multiple of four, no blanks or
// line breaks, and no stray bits in the last character. Nothing for any other text.
std::optional<std::string> decode_base64_strict(std::string_view text);

}  // namespace norvu
