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
