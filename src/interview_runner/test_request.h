#pragma once
#include <optional>
#include <string_view>

#include "interview_runner/test_result.h"

namespace norvu {

inline constexpr std::size_t kMaxTestSourceBytes = 1'000'000;

// The language as the page names it, with Unicode white space trimmed and ASCII capitals lowered, is one
// of "python", "python3", "py".
bool is_python_language(std::string_view language);

// The refusal of a request that is not run at all: another language (checked first), or a source larger
// than kMaxTestSourceBytes in UTF-8. Nothing when the source is to be run.
std::optional<TestResult> refuse_test_request(std::string_view source, std::string_view language);

}  // namespace norvu
