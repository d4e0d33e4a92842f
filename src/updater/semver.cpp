/*
 * Parses version text into SemVer and ranks two of them. The parser peels the text from the right:
 * build metadata after the first '+', then the pre-release after the first '-', then exactly three
 * numbers. The first bad piece ends it with an error that quotes the input. The comparison works
 * on the parsed fields and stops at the first difference.
 */
#include "updater/semver.h"

#include <charconv>

namespace norvu {

namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

// A numeric part: digits only, no leading zero, fits 64 bits.
std::expected<std::uint64_t, std::string> number(std::string_view s, std::string_view what) {
  if (!all_digits(s)) return std::unexpected("invalid " + std::string(what) + " version number");
  if (s.size() > 1 && s[0] == '0') return std::unexpected(std::string(what) + " version number has a leading zero");
  std::uint64_t value = 0;
  // 18446744073709551615 still fits; one more makes from_chars report a range error.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size())
    return std::unexpected(std::string(what) + " version number is too large");
  return value;
}

// Keeps empty pieces: "a..b" gives "a", "" and "b", and an empty text gives one empty piece. The
// parser relies on this to refuse doubled or trailing separators. The views point into the
// caller's text.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

}  // namespace

std::expected<SemVer, std::string> SemVer::parse(std::string_view text) {
  const std::string quoted = "unexpected version `" + std::string(text) + "`: ";
  SemVer v;
  std::string_view rest = text;
  // The '+' is cut first because build metadata may hold a '-': in "1.0.0+a-b" looking for '-'
  // first would take "b" for a pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
    for (auto id : split(v.build, '.')) {
      if (id.empty()) return std::unexpected(quoted + "empty build identifier");
      for (char c : id)
        if (!is_identifier_char(c)) return std::unexpected(quoted + "invalid character in build metadata");
    }
  }
  std::string_view core = rest;
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    core = rest.substr(0, dash);
    for (auto id : split(rest.substr(dash + 1), '.')) {
      if (id.empty()) return std::unexpected(quoted + "empty pre-release identifier");
      for (char c : id)
        if (!is_identifier_char(c)) return std::unexpected(quoted + "invalid character in pre-release");
      // "7" is stored as a number and "7a" as text, while "07" is refused by number().
      if (all_digits(id)) {
        auto n = number(id, "pre-release");
        if (!n) return std::unexpected(quoted + n.error());
        v.pre_release.emplace_back(*n);
      } else {
        v.pre_release.emplace_back(std::string(id));
      }
    }
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return std::unexpected(quoted + "expected major.minor.patch");
  static constexpr std::string_view names[] = {"major", "minor", "patch"};
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto n = number(parts[i], names[i]);
    if (!n) return std::unexpected(quoted + n.error());
    *fields[i] = *n;
  }
  return v;
}

int compare_precedence(const SemVer& a, const SemVer& b) {
  // Compares rather than subtracts, as an unsigned difference would wrap.
  auto three_way = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = three_way(a.major, b.major)) return c;
  if (int c = three_way(a.minor, b.minor)) return c;
  if (int c = three_way(a.patch, b.patch)) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre_release.empty() || b.pre_release.empty())
    return three_way(a.pre_release.empty() ? 1 : 0, b.pre_release.empty() ? 1 : 0);
  for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    // Numeric identifiers rank below alphanumeric ones; variant order gives exactly that.
    if (x.index() != y.index()) return three_way(x.index(), y.index());
    // The equal indexes make std::get valid here. "rc.2" against "rc.10" compares 2 with 10 as
    // numbers and gives -1; as text, "10" would come first.
    if (int c = std::visit([&](const auto& xv) { return three_way(xv, std::get<std::decay_t<decltype(xv)>>(y)); }, x))
      return c;
  }
  // The shared identifiers are all equal, so the longer list ranks higher: "rc" against "rc.1"
  // compares 1 with 2 and gives -1.
  return three_way(a.pre_release.size(), b.pre_release.size());
}

}  // namespace norvu
