#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/json.h"

namespace norvu {

// An answer a command wrote as JSON text itself, which the shell puts into the reply as it stands rather
// than as one string: a command passing on many JSON documents it has checked (call files' heads) spares
// the page a second parse of each. It travels as a binary value, which no JSON text parses into, so no
// answer made of data read from a file or sent by a page can pass for one. The text must be one JSON
// value in valid UTF-8.
Json json_text_answer(std::string_view text);

// The text of such an answer, or nothing for any other answer.
std::optional<std::string_view> json_text_of(const Json& answer);

// Such a text cut into parts for a page to parse one at a time: an array's into arrays of its consecutive
// elements, each part at most `most` bytes unless one element alone is longer; any other value whole. A page
// parses many small texts faster than one large one: each large text took memory of its own (fresh pages on
// both sides of the bridge), while small ones reuse what the ones before left.
std::vector<std::string> json_text_parts(std::string_view text, std::size_t most);

// Appends `text` (valid UTF-8) to such a text as one JSON string, escaping only what JSON requires.
void append_json_string(std::string& out, std::string_view text);

}  // namespace norvu
