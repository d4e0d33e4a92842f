#pragma once
#include <optional>
#include <string>
#include <string_view>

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

// An answer in a command's own text form, for a page that asks for it as text (`invokeText`) and reads it
// in parts itself: it goes to that page as it stands, and to any other caller as one JSON string.
Json plain_text_answer(std::string_view text);

// The text of such an answer, or nothing for any other answer.
std::optional<std::string_view> plain_text_of(const Json& answer);

// Appends `text` (valid UTF-8) to such a text as one JSON string, escaping only what JSON requires.
void append_json_string(std::string& out, std::string_view text);

}  // namespace norvu
