// The pages load again after their web process ended, each time later while the ends follow each other.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/web_process_restarts.h"

namespace norvu {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(WebProcessRestarts, WaitsLongerForEachEndSoonAfterTheLast) {
  struct Step {
    std::chrono::steady_clock::duration since_last_end;
    milliseconds wait;
  };
  const Step steps[] = {
      {minutes(0), seconds(1)},   {seconds(3), seconds(2)},   {seconds(5), seconds(4)},  {seconds(9), seconds(8)},
      {seconds(20), seconds(16)}, {seconds(40), seconds(32)}, {minutes(1), minutes(1)},  {minutes(2), minutes(1)},
      // A process that lived a while: the count starts afresh.
      {minutes(6), seconds(1)},   {seconds(3), seconds(2)},
  };
  WebProcessRestarts restarts;
  auto now = std::chrono::steady_clock::now();
  for (const Step& step : steps) {
    now += step.since_last_end;
    EXPECT_EQ(restarts.wait_after_end(now), step.wait);
  }
}

}  // namespace
}  // namespace norvu
