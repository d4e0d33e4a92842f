#include "interview_runner/test_request.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace norvu {

namespace {

// Code points with the Unicode White_Space property.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_white_space(char32_t c) { return std::find(kWhiteSpace.begin(), kWhiteSpace.end(), c) != kWhiteSpace.end(); }

// The white-space code point that starts at `at`, as its length in bytes; 0 when there is none. Only
// well-formed sequences of at most three bytes can be white space.
std::size_t white_space_at(std::string_view s, std::size_t at) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = b(at);
  if (lead < 0x80) return is_white_space(lead) ? 1 : 0;
  if (lead >= 0xC2 && lead <= 0xDF && at + 1 < s.size() && (b(at + 1) & 0xC0) == 0x80)
    return is_white_space(char32_t(lead & 0x1F) << 6 | (b(at + 1) & 0x3F)) ? 2 : 0;
  if (lead >= 0xE1 && lead <= 0xE3 && at + 2 < s.size() && (b(at + 1) & 0xC0) == 0x80 && (b(at + 2) & 0xC0) == 0x80)
    return is_white_space(char32_t(lead & 0x0F) << 12 | char32_t(b(at + 1) & 0x3F) << 6 | (b(at + 2) & 0x3F)) ? 3 : 0;
  return 0;
}

// Where the white-space code point that ends at `end` starts; `end` when there is none.
std::size_t white_space_before(std::string_view s, std::size_t end) {
  for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
    const std::size_t start = end - length;
    if (white_space_at(s, start) == length) return start;
  }
  return end;
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const std::size_t n = white_space_at(s, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const std::size_t start = white_space_before(s, end);
    if (start == end) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

bool is_python_language(std::string_view language) {
  std::string name(trim_white_space(language));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name == "python" || name == "python3" || name == "py";
}

std::optional<TestResult> refuse_test_request(std::string_view source, std::string_view language) {
  if (!is_python_language(language)) return unavailable_result("Tests run here only for Python.");
  if (source.size() > kMaxTestSourceBytes) return unavailable_result("The solution is too large to test here.");
  return std::nullopt;
}

}  // namespace norvu
