#pragma once
#include "text/json.h"

#include <string>
#include <string_view>

namespace norvu {

enum class TestKind { Passed, Failed, Unavailable };

// The answer of run_interview_tests. For Unavailable, output is one sentence for the user.
struct TestResult {
  TestKind kind = TestKind::Unavailable;
  std::string output;

  bool operator==(const TestResult&) const = default;
};

TestResult unavailable_result(std::string_view sentence);

std::string_view test_kind_text(TestKind kind);

// {"kind": …, "output": …}, kind first.
Json to_json(const TestResult& result);

}  // namespace norvu
