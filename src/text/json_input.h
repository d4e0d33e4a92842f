#pragma once
#include "text/json.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace norvu {

// How deep arrays and objects may nest in JSON that comes from outside the program (the pages, the test
// control channel, the servers). Copying, printing and comparing a JSON value recurse once per level, so
// a message nested hundreds of thousands of levels deep would end the program on its stack.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Whether `text` nests arrays and objects at most `limit` levels deep. Brackets inside strings do not
// count; the text need not be valid JSON. It reads the text once, without recursion.
bool json_depth_within(std::string_view text, std::size_t limit = kMaxJsonDepth);

// JSON from outside the program: its value, or why it cannot be used ("not valid JSON", or nesting
// beyond the limit, refused before anything is built). Never throws.
std::expected<Json, std::string> parse_outside_json(std::string_view text, std::size_t limit = kMaxJsonDepth);

}  // namespace norvu
