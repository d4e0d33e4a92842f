/*
 * Makes the result for a test that could not be run, and turns results into JSON with the kind as
 * lower-case text.
 */
#include "interview_runner/test_result.h"

namespace norvu {

TestResult unavailable_result(std::string_view sentence) { return {TestKind::Unavailable, std::string(sentence)}; }

std::string_view test_kind_text(TestKind kind) {
  switch (kind) {
    case TestKind::Passed: return "passed";
    case TestKind::Failed: return "failed";
    // Shares the final return with values outside the enum.
    case TestKind::Unavailable: break;
  }
  return "unavailable";
}

Json to_json(const TestResult& result) {
  return Json{{"kind", test_kind_text(result.kind)}, {"output", result.output}};
}

}  // namespace norvu
