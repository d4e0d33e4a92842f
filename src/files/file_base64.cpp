#include "files/file_base64.h"

#include <array>
#include <cstdint>

#include "files/large_pages.h"

namespace norvu {

namespace {

// Each character's six bits, or -1: a table, as a cache file of many megabytes is decoded as the program
// starts.
constexpr auto kSextets = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 26; ++i) {
    table['A' + i] = static_cast<std::int8_t>(i);
    table['a' + i] = static_cast<std::int8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::int8_t>(52 + i);
  table['+'] = 62;
  table['/'] = 63;
  return table;
}();

int sextet(char c) { return kSextets[static_cast<unsigned char>(c)]; }

}  // namespace

std::optional<std::string> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  // A cache file's many megabytes are written once, into fresh room: never cleared first.
  prefer_large_pages(out.data(), out.capacity());
  // Every group but the last: four characters, three bytes.
  const std::size_t body = text.empty() ? 0 : text.size() - 4;
  bool valid = true;
  out.resize_and_overwrite(body / 4 * 3, [&](char* room, std::size_t size) {
    for (std::size_t at = 0; at < body; at += 4) {
      const int a = sextet(text[at]), b = sextet(text[at + 1]), c = sextet(text[at + 2]), d = sextet(text[at + 3]);
      if ((a | b | c | d) < 0) {
        valid = false;
        return std::size_t{0};
      }
      const auto group = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
      *room++ = static_cast<char>(group >> 16);
      *room++ = static_cast<char>(group >> 8 & 0xFF);
      *room++ = static_cast<char>(group & 0xFF);
    }
    return size;
  });
  if (!valid) return std::nullopt;
  for (std::size_t at = body; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    const std::size_t digits = last ? 4 - padding : 4;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int value = 0;
      if (k < digits) {
        value = sextet(text[at + k]);
        if (value < 0) return std::nullopt;
      }
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    // The bits that padding leaves over must be zero, so that each text has one decoding.
    if (digits == 3 && (group & 0xFF) != 0) return std::nullopt;
    if (digits == 2 && (group & 0xFFFF) != 0) return std::nullopt;
    out.push_back(static_cast<char>(group >> 16));
    if (digits >= 3) out.push_back(static_cast<char>(group >> 8 & 0xFF));
    if (digits == 4) out.push_back(static_cast<char>(group & 0xFF));
  }
  return out;
}

}  // namespace norvu
