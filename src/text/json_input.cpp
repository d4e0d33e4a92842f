/*
 * Guards the JSON parser with a linear scan of nesting depth, so that text nested too deeply is
 * refused before a value is built from it.
 */
#include "text/json_input.h"

namespace norvu {

bool json_depth_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // An escaped character cannot close the string: in "a\"[" the second quote is skipped and
      // the bracket stays uncounted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        // Surplus closing brackets leave the depth at zero instead of wrapping the unsigned
        // counter.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return true;
}

std::expected<Json, std::string> parse_outside_json(std::string_view text, std::size_t limit) {
  if (!json_depth_within(text, limit))
    return std::unexpected("JSON nested deeper than " + std::to_string(limit) + " levels");
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::unexpected(std::string("not valid JSON"));
  return value;
}

}  // namespace norvu
