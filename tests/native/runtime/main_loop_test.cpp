#include <gtest/gtest.h>

#include <thread>

#include "platform/main_loop.h"

namespace norvu {
namespace {

// At shutdown the loop no longer turns and its context is free; work handed over from another thread then
// must wait for the main thread rather than run on the thread that handed it over.
TEST(MainLoop, WorkFromAnotherThreadRunsOnlyOnTheMainThread) {
  const auto main_id = std::this_thread::get_id();
  std::optional<std::thread::id> ran_on;
  std::thread([&] { run_on_main([&] { ran_on = std::this_thread::get_id(); }); }).join();
  EXPECT_FALSE(ran_on.has_value());
  for (int turn = 0; turn < 100 && !ran_on; ++turn) main_loop_turn();
  ASSERT_TRUE(ran_on.has_value());
  EXPECT_EQ(*ran_on, main_id);

  bool at_once = false;
  run_on_main([&] { at_once = true; });
  EXPECT_TRUE(at_once);
}

}  // namespace
}  // namespace norvu
