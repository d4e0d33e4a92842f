/*
 * Checks URL admission and the time-out arithmetic by calling the functions directly, without a
 * client or server. The tables fix the boundaries: which spellings of a URL pass, and where a
 * time-out stops growing and becomes the largest value.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "http/exchange.h"
#include "http/request_args.h"
#include "http/url.h"

namespace norvu::http {
namespace {

// The scheme is matched in lower case, and the host must end right after its name, at a port, a
// slash or the end of the text.
TEST(UrlAdmission, OnlyHttpsAndPlainHttpToThisMachine) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"https://example.com/x", true},
      {"https://", true},  // admitted; the client then cannot build it
      {"http://localhost", true},
      {"http://localhost:1420/x", true},
      {"http://127.0.0.1:8080/", true},
      {"HTTPS://example.com/", false},
      {"http://10.0.0.5/", false},
      {"http://[::1]/", false},
      {"ftp://localhost/", false},
      {"https:/", false},
      {"http://localhost.example", false},
      {"http://localhost.example/", false},
      {"http://127.0.0.1.example/", false},
      {"http://localhost@example.com", false},
      {"http://user:pw@localhost/", false},
      {"http://example.com#@localhost/", false},
      {"http://", false},
      {"", false},
  };
  for (const auto& [url, admitted] : cases) EXPECT_EQ(url_admitted(url), admitted) << url;
}

TEST(Timeouts, SaturateInsteadOfOverflowing) {
  using std::chrono::milliseconds;
  // Seconds below 5 count as 5 before the factor applies: 1 with factor 4 gives 5 * 4 * 1000 =
  // 20000.
  EXPECT_EQ(timeout_base(0, 1), milliseconds(5000));
  EXPECT_EQ(timeout_base(1, 4), milliseconds(20000));
  EXPECT_EQ(timeout_base(60, 4), milliseconds(240000));
  const auto huge = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(timeout_base(huge, 4), milliseconds::max());
  // The smallest number of seconds whose product with 4000 exceeds 64 bits. Unchecked, it would
  // wrap to a mere 384 milliseconds.
  EXPECT_EQ(timeout_base(huge / 4000 + 1, 4), milliseconds::max());

  const auto now = Clock::now();
  EXPECT_EQ(saturating_deadline(now, milliseconds::max()), Clock::time_point::max());
  EXPECT_EQ(saturating_deadline(now, milliseconds(0)), Clock::time_point::max());  // zero: no limit
  EXPECT_EQ(saturating_deadline(now, milliseconds(10)), now + milliseconds(10));
}

}  // namespace
}  // namespace norvu::http
