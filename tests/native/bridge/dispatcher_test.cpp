/*
 * Registers small commands in a CommandTable and checks how dispatch answers them through a Reply.
 * Main commands answer inside dispatch, while task, serial and pooled ones answer later from
 * another thread, so most tests wait on a future before looking at shared results. A hand-off
 * command gets the Reply itself and may pass it to its own thread. Argument errors and exceptions
 * come back as error results through the same Reply. The last test reads channel arguments
 * directly, without a table.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "bridge/dispatcher.h"
#include "runtime/runtime.h"

namespace norvu {
namespace {

// Turns a Reply into a future the test can wait on. The reply captures this object's address, so
// an Answer must stay alive and in place until it is called. A second call would throw, since a
// promise takes one value.
struct Answer {
  std::promise<CommandResult> promise;
  Reply reply() {
    return [this](CommandResult r) { promise.set_value(std::move(r)); };
  }
};

// The slow task writes its thread id through task_thread, so the pointee must outlive the task and
// should be read only after its answer has arrived.
CommandTable sample_table(std::thread::id* task_thread) {
  CommandTable table;
  table.add_main("list_dir", [](const Args& args, CallContext&) -> CommandResult {
    auto path = args.get<std::string>("path");
    if (!path) return std::unexpected(path.error());
    return Json::array({*path});
  });
  table.add_main("set_panel_pinned", [](const Args& args, CallContext&) -> CommandResult {
    auto pinned = args.get<bool>("pinned");
    if (!pinned) return std::unexpected(pinned.error());
    return *pinned;
  });
  table.add_main("file_stats", [](const Args& args, CallContext&) -> CommandResult {
    auto paths = args.get<std::vector<std::string>>("paths");
    if (!paths) return std::unexpected(paths.error());
    return paths->size();
  });
  table.add_main("capture_screen_pid", [](const Args& args, CallContext&) -> CommandResult {
    // Two layers: the outer one fails on a wrong type or range, the inner one is empty when pid is
    // missing or null. So {} and null both give null, 42 gives 42, and -1 gives an error.
    auto pid = args.optional<std::uint32_t>("pid");
    if (!pid) return std::unexpected(pid.error());
    return *pid ? Json(**pid) : Json(nullptr);
  });
  // Args and CallContext are taken by value because the coroutine goes on after dispatch has
  // returned; references to the caller's objects could dangle across the wait.
  table.add_task("slow_task", [task_thread](Args args, CallContext) -> asio::awaitable<CommandResult> {
    *task_thread = std::this_thread::get_id();
    auto ms = args.get<std::int64_t>("ms");
    if (!ms) co_return std::unexpected(ms.error());
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(*ms));
    co_await timer.async_wait(asio::use_awaitable);
    co_return Json("slept");
  });
  return table;
}

// One row of the table below. When handled is false, expected is not looked at.
struct Case {
  std::string name;
  Json args;
  bool handled;
  CommandResult expected;
};

class DispatcherTest : public ::testing::TestWithParam<Case> {};

TEST_P(DispatcherTest, AnswersAsThePageExpects) {
  Runtime runtime(1, 1);
  std::thread::id task_thread;
  CommandTable table = sample_table(&task_thread);
  const Case& c = GetParam();
  Answer answer;
  const bool handled = table.dispatch(c.name, c.args, CallContext{}, answer.reply(), runtime);
  ASSERT_EQ(handled, c.handled);
  // An unknown name gets no reply, so waiting on the future here would block forever.
  if (!handled) return;
  CommandResult got = answer.promise.get_future().get();
  EXPECT_EQ(got, c.expected);
}

// Rows cover exact name matching (a capital letter or a trailing space is not found), extra keys
// being ignored, and the error texts for missing, null and wrongly typed values. Tests are named
// by index because command names repeat and one contains a space.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatcherTest,
    ::testing::Values(
        Case{"list_dir", {{"path", "calls"}}, true, Json::array({"calls"})},
        Case{"List_dir", {{"path", "calls"}}, false, {}},
        Case{"list_dir ", {{"path", "calls"}}, false, {}},
        Case{"list_dir", Json::object(), true,
             std::unexpected("invalid args `path` for command `list_dir`: command list_dir missing required key path")},
        Case{"list_dir", {{"path", "calls"}, {"extra", 1}}, true, Json::array({"calls"})},
        Case{"list_dir", {{"path", nullptr}}, true,
             std::unexpected("invalid args `path` for command `list_dir`: invalid type: null, expected a string")},
        Case{"set_panel_pinned", {{"pinned", "yes"}}, true,
             std::unexpected(
                 "invalid args `pinned` for command `set_panel_pinned`: invalid type: string \"yes\", expected a boolean")},
        Case{"file_stats", {{"paths", Json::array({"a", 2})}}, true,
             std::unexpected("invalid args `paths` for command `file_stats`: invalid type: integer `2`, expected a string")},
        Case{"capture_screen_pid", Json::object(), true, Json(nullptr)},
        Case{"capture_screen_pid", {{"pid", nullptr}}, true, Json(nullptr)},
        Case{"capture_screen_pid", {{"pid", 42}}, true, Json(42)},
        Case{"capture_screen_pid", {{"pid", -1}}, true,
             std::unexpected("invalid args `pid` for command `capture_screen_pid`: invalid value: integer `-1`, expected u32")},
        Case{"slow_task", {{"ms", 1}}, true, Json("slept")},
        Case{"slow_task", {{"ms", 1.5}}, true,
             std::unexpected("invalid args `ms` for command `slow_task`: invalid type: floating point `1.5`, expected i64")}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Dispatcher, MainCommandsAnswerBeforeDispatchReturnsAndTasksRunElsewhere) {
  Runtime runtime(1, 1);
  std::thread::id task_thread;
  CommandTable table = sample_table(&task_thread);

  Answer slow;
  // The 200 ms leave time for the second command to be answered while this one is still waiting.
  ASSERT_TRUE(table.dispatch("slow_task", {{"ms", 200}}, CallContext{}, slow.reply(), runtime));
  auto slow_result = slow.promise.get_future();

  // A plain bool is enough, since the reply runs on this thread before dispatch returns.
  bool answered = false;
  ASSERT_TRUE(table.dispatch("list_dir", {{"path", ""}}, CallContext{},
                             [&](CommandResult) { answered = true; }, runtime));
  EXPECT_TRUE(answered) << "a main command answers inside dispatch";
  EXPECT_EQ(slow_result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
      << "the slow task is still running while later calls are answered";
  // Waits for the task to finish; only after this may task_thread be read.
  EXPECT_EQ(slow_result.get(), CommandResult(Json("slept")));
  EXPECT_NE(task_thread, std::this_thread::get_id());
  EXPECT_TRUE(table.runs_as_task("slow_task"));
  EXPECT_FALSE(table.runs_as_task("list_dir"));
}

// A command that may wait for the user (a keyring prompt) runs off the main thread, yet calls made one
// after the other still take effect in that order.
TEST(Dispatcher, SerialCommandsRunElsewhereOneAtATimeInCallOrder) {
  Runtime runtime(1, 4);
  std::mutex mutex;
  std::vector<std::int64_t> order;
  std::atomic<int> running = 0, most = 0;
  std::thread::id caller = std::this_thread::get_id(), seen;
  CommandTable table;
  table.add_serial("set_token", [&](const Args& args, CallContext&) -> CommandResult {
    auto n = args.get<std::int64_t>("n");
    if (!n) return std::unexpected(n.error());
    // The count includes this call, so two overlapping calls would raise most to 2.
    most = std::max(most.load(), ++running);
    // Call 0 sleeps 30 ms while 1 and 2 sleep 1 ms; run side by side, the short ones would reach
    // order first and break the expected sequence.
    std::this_thread::sleep_for(std::chrono::milliseconds(*n % 3 == 0 ? 30 : 1));
    {
      std::lock_guard lock(mutex);
      order.push_back(*n);
      seen = std::this_thread::get_id();
    }
    --running;
    return *n;
  });
  std::vector<std::future<CommandResult>> answers;
  // Held by pointer so that growing the vector does not move an Answer whose address a pending
  // reply holds.
  std::vector<std::unique_ptr<Answer>> pending;
  for (int n = 0; n < 12; ++n) {
    pending.push_back(std::make_unique<Answer>());
    answers.push_back(pending.back()->promise.get_future());
    ASSERT_TRUE(table.dispatch("set_token", {{"n", n}}, CallContext{}, pending.back()->reply(), runtime));
  }
  // Once all twelve answers are in, no handler is still writing, so order and seen can be read
  // without the lock.
  for (int n = 0; n < 12; ++n) EXPECT_EQ(answers[n].get(), CommandResult(Json(n)));
  EXPECT_EQ(order, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(most.load(), 1);
  EXPECT_NE(seen, caller);
  EXPECT_TRUE(table.runs_as_task("set_token"));

  Answer bad;
  ASSERT_TRUE(table.dispatch("set_token", {{"n", "x"}}, CallContext{}, bad.reply(), runtime));
  EXPECT_EQ(bad.promise.get_future().get(),
            CommandResult(std::unexpected("invalid args `n` for command `set_token`: invalid type: string \"x\", expected i64")));
}

// Reading many files runs on the blocking pool: calls made together run side by side, off the caller's
// thread, and each is answered.
TEST(Dispatcher, PooledCommandsRunElsewhereSideBySide) {
  Runtime runtime(1, 4);
  std::atomic<int> running = 0, most = 0;
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> on_caller = false;
  CommandTable table;
  table.add_pooled("read_many", [&](const Args& args, CallContext&) -> CommandResult {
    auto n = args.get<std::int64_t>("n");
    if (!n) return std::unexpected(n.error());
    if (std::this_thread::get_id() == caller) on_caller = true;
    most = std::max(most.load(), ++running);
    // Keeps a call inside the handler long enough for others to join it; a second one starting
    // within these 50 ms makes most 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    --running;
    return *n;
  });
  std::vector<std::unique_ptr<Answer>> pending;
  for (int n = 0; n < 4; ++n) {
    pending.push_back(std::make_unique<Answer>());
    ASSERT_TRUE(table.dispatch("read_many", {{"n", n}}, CallContext{}, pending.back()->reply(), runtime));
  }
  for (int n = 0; n < 4; ++n) EXPECT_EQ(pending[n]->promise.get_future().get(), CommandResult(Json(n)));
  // Asks for some overlap rather than all four at once, as the exact number depends on scheduling.
  EXPECT_GT(most.load(), 1);
  EXPECT_FALSE(on_caller.load());
  EXPECT_TRUE(table.runs_as_task("read_many"));
}

// Whatever a command's own code throws, the call is answered and the caller goes on.
TEST(Dispatcher, AThrowingCommandAnswersAnError) {
  Runtime runtime(1, 1);
  CommandTable table;
  const auto throws = [](const Args& args, CallContext&) -> CommandResult {
    // The value is an empty object, so at() throws and names the key in its message, which the
    // check below looks for.
    return args.get<Json>("value").value().at("missing").get<std::string>();
  };
  table.add_main("main_throws", throws);
  table.add_serial("serial_throws", throws);
  table.add_pooled("pooled_throws", throws);
  for (const char* name : {"main_throws", "serial_throws", "pooled_throws"}) {
    Answer answer;
    ASSERT_TRUE(table.dispatch(name, {{"value", Json::object()}}, CallContext{}, answer.reply(), runtime));
    // Blocks until the reply has come, so the Answer is not destroyed while a worker may still use
    // it.
    const CommandResult result = answer.promise.get_future().get();
    ASSERT_FALSE(result.has_value()) << name;
    EXPECT_NE(result.error().find("missing"), std::string::npos) << result.error();
  }
}

// A hand-off command starts inside dispatch on the caller's thread and is answered exactly once from where
// its work ends, even when it throws after handing the reply on.
TEST(Dispatcher, HandoffCommandsStartOnTheCallersThreadAndAnswerOnce) {
  Runtime runtime(1, 1);
  CommandTable table;
  std::thread::id started_on;
  std::vector<std::jthread> work;
  table.add_handoff("handoff", [&](const Args& args, CallContext&, Reply reply) {
    started_on = std::this_thread::get_id();
    // The reply is copied into the thread, which outlives this handler's call.
    work.emplace_back([reply] {
      // The delay lets the handler's throw be answered first; the thread's own reply then comes
      // second and must be dropped.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      reply(Json("done elsewhere"));
    });
    if (args.get<bool>("throw").value()) throw std::runtime_error("broke after the hand-off");
  });
  for (bool throws : {false, true}) {
    // Replies may come from the caller's thread or the worker, so the list is locked.
    std::mutex mutex;
    std::vector<CommandResult> answers;
    ASSERT_TRUE(table.dispatch("handoff", {{"throw", throws}}, CallContext{},
                               [&](CommandResult r) {
                                 std::lock_guard lock(mutex);
                                 answers.push_back(std::move(r));
                               },
                               runtime));
    EXPECT_EQ(started_on, std::this_thread::get_id());
    // Must come before the count is read and before mutex and answers go out of scope, as the
    // worker's reply refers to both.
    work.clear();  // joins
    ASSERT_EQ(answers.size(), 1u) << throws;
    EXPECT_EQ(answers[0], throws ? CommandResult(std::unexpected("broke after the hand-off"))
                                 : CommandResult(Json("done elsewhere")));
  }
  EXPECT_TRUE(table.runs_as_task("handoff"));
}

TEST(Dispatcher, ChannelArgumentsReachTheirSink) {
  // Records what is sent with its channel id, so the test can see where a message went.
  struct Sink : ChannelSink {
    std::vector<std::pair<std::int64_t, Json>> sent;
    bool send(std::int64_t id, std::uint64_t, Json m) override {
      sent.emplace_back(id, std::move(m));
      return true;
    }
  };
  auto sink = std::make_shared<Sink>();
  // A channel is passed as an object holding its id under __channel; the bare number 3 is not
  // accepted as one.
  Json args = {{"onEvent", {{"__channel", 7}}}, {"bad", 3}};
  Args reader(args, "http_request");
  auto channel = reader.channel("onEvent", sink);
  ASSERT_TRUE(channel);
  channel->send({{"kind", "end"}});
  ASSERT_EQ(sink->sent.size(), 1u);
  EXPECT_EQ(sink->sent[0].first, 7);
  EXPECT_FALSE(reader.channel("bad", sink));
  EXPECT_EQ(reader.channel("missing", sink).error(),
            "invalid args `missing` for command `http_request`: command http_request missing required key missing");
}

}  // namespace
}  // namespace norvu
