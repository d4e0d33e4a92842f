/*
 * Pins how parse_grant turns a JSON answer into a token with an optional lifetime, and how it
 * words its refusal of anything else. One table holds bodies that must parse and compares both
 * fields; the other holds bodies that must be refused and compares the start of the error. The
 * place where reading stopped is matched separately by a pattern, so a case need not spell out its
 * line and column.
 */
#include <gtest/gtest.h>

#include <regex>

#include "stt/grant.h"

namespace norvu {
namespace {

TEST(Grant, ReadsTokenAndLifetime) {
  struct Case {
    std::string body;
    std::string token;
    std::optional<std::uint64_t> expires_in;
  };
  // An absent and a null lifetime both come back as nullopt, while a literal 0 is kept as a value.
  // 18446744073709551615 is the largest 64-bit unsigned number, so a signed or floating step on
  // the way would change it. A token key inside a nested object must not count as the grant's own.
  const std::vector<Case> cases = {
      {R"({"token":"abc","expiresIn":600})", "abc", 600},
      {R"({"token":"abc"})", "abc", std::nullopt},
      {R"({"token":"abc","expiresIn":null})", "abc", std::nullopt},
      {R"({"token":"","expiresIn":0})", "", 0},
      {R"({"expiresIn":18446744073709551615,"token":"big"})", "big", 18446744073709551615ull},
      {R"( {"other":{"token":1,"x":[{}]},"token":"t","list":[1,"a",null]} )", "t", std::nullopt},
  };
  for (const auto& c : cases) {
    auto grant = parse_grant(c.body);
    ASSERT_TRUE(grant.has_value()) << c.body << ": " << grant.error();
    EXPECT_EQ(grant->token, c.token) << c.body;
    EXPECT_EQ(grant->expires_in, c.expires_in) << c.body;
  }
}

TEST(Grant, RefusesMalformedAnswersWithWhereReadingStopped) {
  EXPECT_EQ(parse_grant("").error(), "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(parse_grant("{}").error(), "missing field `token` at line 1 column 2");
  // The quoted key is seven characters at the start of the second line, so column 7 is its closing
  // quote.
  EXPECT_EQ(parse_grant("{\"token\":\"a\",\n\"token\":\"b\"}").error(), "duplicate field `token` at line 2 column 7");

  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"token":"a","expiresIn":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"token":"a","expiresIn":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"token":"a","expiresIn":6e2})", "invalid type: floating point `6e2`, expected u64"},
      {R"({"token":"a","expiresIn":"600"})", "invalid type: string \"600\", expected u64"},
      {R"({"token":"a","expiresIn":{}})", "invalid type: map, expected u64"},
      {R"({"token":5})", "invalid type: integer `5`, expected a string"},
      {R"({"token":null})", "invalid type: null, expected a string"},
      {R"({"expiresIn":5})", "missing field `token`"},
      {R"({"token":"a","expiresIn":1,"expiresIn":2})", "duplicate field `expiresIn`"},
      {R"("token")", "invalid type: string \"token\", expected struct Grant"},
      {"42", "invalid type: integer `42`, expected struct Grant"},
      {"null", "invalid type: null, expected struct Grant"},
      {R"(["a",600])", "invalid type: sequence, expected struct Grant"},
      {R"({"token":"a"} x)", "trailing characters"},
      {R"({"token":"a")", "EOF while parsing an object"},
      {"   ", "EOF while parsing a value"},
      {"<html>", ""},
  };
  const std::regex where(" at line [0-9]+ column [0-9]+$");
  for (const auto& [body, reason] : cases) {
    auto grant = parse_grant(body);
    ASSERT_FALSE(grant.has_value()) << body;
    EXPECT_TRUE(std::regex_search(grant.error(), where)) << body << ": " << grant.error();
    // An empty reason leaves the wording open and checks only the position at the end.
    if (!reason.empty()) {
      EXPECT_TRUE(grant.error().starts_with(reason + " at line ")) << body << ": " << grant.error();
    }
  }
}

}  // namespace
}  // namespace norvu
