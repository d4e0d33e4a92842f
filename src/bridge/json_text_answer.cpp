#include "bridge/json_text_answer.h"

#include <cstdint>

namespace norvu {

namespace {

constexpr std::uint64_t kJsonTextSubtype = 0x4e;

}  // namespace

Json json_text_answer(std::string_view text) {
  return Json::binary(Json::binary_t::container_type(text.begin(), text.end()), kJsonTextSubtype);
}

std::optional<std::string_view> json_text_of(const Json& answer) {
  if (!answer.is_binary()) return std::nullopt;
  const auto& bytes = answer.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kJsonTextSubtype) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

namespace {

// Where each top-level element of a JSON array text ends (the offset of the ',' or ']' after it). The text
// is valid JSON, so only strings need care: a bracket or comma inside one is not the array's.
std::vector<std::size_t> element_ends(std::string_view text) {
  std::vector<std::size_t> ends;
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == '}' || (c == ']' && depth > 0)) {
      --depth;
    } else if (depth == 0 && (c == ',' || c == ']')) {
      ends.push_back(i);
      if (c == ']') break;
    }
  }
  return ends;
}

}  // namespace

std::vector<std::string> json_text_parts(std::string_view text, std::size_t most) {
  if (text.size() <= most || text.size() < 2 || text.front() != '[' || text.back() != ']') return {std::string(text)};
  const std::vector<std::size_t> ends = element_ends(text);
  std::vector<std::string> parts;
  std::size_t start = 1;  // the first element of the part being made
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const bool last = i + 1 == ends.size();
    // The part closes before an element that would take it over the limit, or after the last one.
    const bool full = !last && ends[i + 1] - start + 2 > most;
    if (!full && !last) continue;
    std::string part;
    part.reserve(ends[i] - start + 2);
    part.append("[").append(text.substr(start, ends[i] - start)).append("]");
    parts.push_back(std::move(part));
    start = ends[i] + 1;
  }
  return parts;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out.append("\\u00").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xf]);
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace norvu
