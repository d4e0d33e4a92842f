/*
 * Checks what is decided before any Python starts: whether the language name means Python, and
 * whether the source is small enough.
 */
#include <gtest/gtest.h>

#include "interview_runner/test_request.h"

namespace norvu {
namespace {

TEST(TestRequest, AcceptsOnlyPythonNamesAfterTrimmingAndAsciiLowering) {
  struct Case {
    const char* language;
    bool accepted;
  };
  // After trimming and lowering, the accepted names are `python`, `python3` and `py`. Trimming
  // covers Unicode white space at both ends but leaves inner spaces, so "python 3" fails.
  const Case cases[] = {
      {"python", true},
      {"Python", true},
      {"PYTHON", true},
      {"  py  ", true},
      {"python3\n", true},
      {"\t\r\npython3 ", true},
      {"\xC2\xA0python\xE3\x80\x80", true},     // no-break space, ideographic space
      {"\xE2\x80\xA8py\xC2\x85", true},         // line separator, next line
      {"python 3", false},
      {"python3.12", false},
      {"cpython", false},
      {"py3", false},
      {"", false},
      {" \n ", false},
      {"\xE2\x80\x8Bpython", false},  // zero-width space is not white space
      {"PYTHON\xC2", false},          // a cut sequence is not trimmed
      {"pyth\xC3\xB6n", false},
      {"\xC4\xB0py", false},          // only ASCII capitals are lowered
  };
  for (const Case& c : cases) EXPECT_EQ(is_python_language(c.language), c.accepted) << '"' << c.language << '"';
}

TEST(TestRequest, RefusesAnotherLanguageFirstThenTooLargeSources) {
  // Exactly 1,000,000 bytes is still accepted; one more is refused.
  const std::string limit(1'000'000, 'x');
  std::string two_byte;
  // Two bytes for each character, so a limit counted in characters would let this source through.
  for (int i = 0; i < 500'001; ++i) two_byte += "\xC3\xA9";
  const std::string language = "Tests run here only for Python.";
  const std::string size = "The solution is too large to test here.";
  struct Case {
    std::string source;
    std::string language;
    std::optional<std::string> refusal;
  };
  // The oversized "javascript" row breaks both rules and gets the language message, which fixes
  // the order of the checks.
  const Case cases[] = {
      {"", "python", std::nullopt},
      {limit, "python", std::nullopt},
      {limit + "x", "python", size},
      {two_byte, "py", size},  // 500,001 characters, 1,000,002 bytes
      {limit + "x", "javascript", language},
      {"print(1)", "ruby", language},
  };
  for (const Case& c : cases) {
    const auto refusal = refuse_test_request(c.source, c.language);
    // Stops before a missing refusal is dereferenced, and prints the size instead of a source of a
    // million bytes.
    ASSERT_EQ(refusal.has_value(), c.refusal.has_value()) << c.source.size() << " bytes, " << c.language;
    if (refusal) EXPECT_EQ(*refusal, unavailable_result(*c.refusal));
  }
}

}  // namespace
}  // namespace norvu
