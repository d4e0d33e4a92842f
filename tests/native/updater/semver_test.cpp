/*
 * Checks SemVer::parse and compare_precedence against tables of version texts. `order` reduces a
 * comparison to -1, 0 or 1, so the table can hold plain signs whatever size of number
 * compare_precedence returns.
 */
#include <gtest/gtest.h>

#include "updater/semver.h"

namespace norvu {
namespace {

// Both texts must be valid versions, since both results are dereferenced.
int order(const char* a, const char* b) {
  auto x = SemVer::parse(a);
  auto y = SemVer::parse(b);
  EXPECT_TRUE(x) << a;
  EXPECT_TRUE(y) << b;
  int c = compare_precedence(*x, *y);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The last row's major number is 2^64 - 1, which a signed 64-bit field could not hold.
TEST(SemVer, PrecedenceFollowsNumbersThenPreReleaseIdentifiers) {
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"0.1.18", "0.1.17", 1},
      {"0.1.9", "0.1.17", -1},  // numbers, not text
      {"1.0.0", "1.0.0-beta.2", 1},
      {"1.0.0-beta.2", "1.0.0-beta.1", 1},
      {"1.0.0-beta.11", "1.0.0-beta.2", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},  // numeric below alphanumeric
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
      {"2.0.0", "1.99.99", 1},
      {"0.1.17", "0.1.17", 0},
      {"0.1.17+build.5", "0.1.17", 0},
      {"18446744073709551615.0.0", "1.0.0", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(order(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// The twenty nines exceed 2^64 - 1: a number that overflows must be refused, not wrapped.
TEST(SemVer, RefusesWhatIsNotAVersion) {
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "v1.2.3", "1.2.3-", "1.2.3-a..b",
                          "1.2.3-01", "1.2.3+", "1.2.3-é", " 1.2.3", "1.2.x", "99999999999999999999.0.0"})
    EXPECT_FALSE(SemVer::parse(bad)) << bad;
}

}  // namespace
}  // namespace norvu
