/*
 * Carries ready-made text inside a binary JSON value whose subtype tells the two forms apart.
 * Wrapping copies the text in; unwrapping returns a view into the answer's own bytes, so the
 * answer must stay alive and unchanged while the view is used.
 */
#include "bridge/json_text_answer.h"

#include <cstdint>

namespace norvu {

namespace {

constexpr std::uint64_t kJsonTextSubtype = 0x4e;
constexpr std::uint64_t kPlainTextSubtype = 0x54;

Json binary_answer(std::string_view text, std::uint64_t subtype) {
  return Json::binary(Json::binary_t::container_type(text.begin(), text.end()), subtype);
}

std::optional<std::string_view> binary_answer_of(const Json& answer, std::uint64_t subtype) {
  if (!answer.is_binary()) return std::nullopt;
  const auto& bytes = answer.get_binary();
  // The other form's subtype reads as nothing, so plain text is never taken for JSON text.
  if (!bytes.has_subtype() || bytes.subtype() != subtype) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

Json json_text_answer(std::string_view text) { return binary_answer(text, kJsonTextSubtype); }

std::optional<std::string_view> json_text_of(const Json& answer) { return binary_answer_of(answer, kJsonTextSubtype); }

Json plain_text_answer(std::string_view text) { return binary_answer(text, kPlainTextSubtype); }

std::optional<std::string_view> plain_text_of(const Json& answer) { return binary_answer_of(answer, kPlainTextSubtype); }

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
    // control characters below.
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
