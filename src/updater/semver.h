#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace norvu {

// A Semantic Versioning 2.0.0 version. Build metadata is kept but never ranks two versions.
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::variant<std::uint64_t, std::string>> pre_release;  // numeric or alphanumeric identifiers
  std::string build;

  static std::expected<SemVer, std::string> parse(std::string_view text);
};

// Precedence: <0 when a ranks below b, 0 when equal, >0 above.
int compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace norvu
