/*
 * Drives the audio queue and the stop signal by hand through an io_context, whose coroutines make
 * no progress until it is run or polled. The queue tests push at the sender and take at the
 * receiver, covering a full queue and either side going away. The stop test steps with poll(), so
 * the order of wakes can be compared exactly.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <optional>

#include "audio/audio_queue.h"
#include "runtime/stop_watch.h"

namespace norvu {
namespace {

namespace asio = boost::asio;

AudioChunk chunk_of(std::int16_t value) { return AudioChunk(kChunkSamples, value); }

TEST(AudioQueue, AFullQueueRefusesUntilTheReceiverTakesOne) {
  asio::io_context io;
  auto queue = make_audio_queue(kRecordingQueueChunks, io.get_executor());
  // Fills every slot, so one take frees exactly one: the push of 3 fits and the push of 4 is
  // refused.
  for (std::size_t i = 0; i < kRecordingQueueChunks; ++i) ASSERT_TRUE(queue.sender.try_push(chunk_of(1)));
  EXPECT_FALSE(queue.sender.try_push(chunk_of(2)));
  EXPECT_EQ(queue.receiver.try_take()->front(), 1);
  EXPECT_TRUE(queue.sender.try_push(chunk_of(3)));
  EXPECT_FALSE(queue.sender.try_push(chunk_of(4)));
  EXPECT_EQ(queue.receiver.size(), kRecordingQueueChunks);
}

TEST(AudioQueue, ADroppedReceiverClosesTheQueue) {
  asio::io_context io;
  auto queue = make_audio_queue(4, io.get_executor());
  AudioSender sender = queue.sender;
  { AudioReceiver gone = std::move(queue.receiver); }
  // Four slots are free here, so the refusal comes from the closing, not from fullness.
  EXPECT_FALSE(sender.try_push(chunk_of(1)));
}

// The receiver wakes for each chunk, in order, and sees the end only after the last sender is gone and the
// queue is drained; chunks come from another thread, as from a stream thread.
TEST(AudioQueue, ReceiverGetsEveryChunkThenTheEnd) {
  asio::io_context io;
  // Nothing is taken until io runs after the join, so all ten chunks must fit at once; the
  // producer ignores a refused push.
  auto queue = make_audio_queue(16, io.get_executor());
  std::vector<std::int16_t> got;
  bool ended = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        while (auto chunk = co_await queue.receiver.next()) got.push_back(chunk->front());
        ended = true;
      },
      asio::detached);
  // The sender is moved in, because a handle left in queue would keep it open and the receiving
  // loop would not end.
  std::thread producer([sender = std::move(queue.sender)]() mutable {
    AudioSender second = sender;
    for (std::int16_t i = 0; i < 10; ++i) {
      (i % 2 ? second : sender).try_push(chunk_of(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sender = AudioSender();
  });
  producer.join();
  io.run_for(std::chrono::seconds(5));
  EXPECT_TRUE(ended);
  EXPECT_EQ(got, (std::vector<std::int16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(StopWatch, ReceiversWakeOnASendOrWhenTheSenderGoes) {
  asio::io_context io;
  std::optional<StopSender> sender(std::in_place, false);
  auto first = sender->subscribe(io.get_executor());
  auto second = sender->subscribe(io.get_executor());
  std::vector<std::string> seen;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        const bool changed = co_await first.changed();
        seen.push_back(std::string("first ") + (changed ? "changed " : "closed ") + (first.value() ? "true" : "false"));
        const bool again = co_await first.changed();
        seen.push_back(std::string("first ") + (again ? "changed" : "closed"));
      },
      asio::detached);
  // Runs the coroutine up to its first wait; the initial false does not count as a change.
  io.poll();
  EXPECT_TRUE(seen.empty());
  sender->send(true);
  io.poll();
  EXPECT_EQ(seen, (std::vector<std::string>{"first changed true"}));
  // A send that happened before the wait still counts for a receiver that has not looked yet.
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { seen.push_back((co_await second.changed()) ? "second changed" : "second closed"); },
      asio::detached);
  io.poll();
  // Destroying the sender ends the second wait of first with false, recorded as closed.
  sender.reset();
  io.poll();
  EXPECT_EQ(seen, (std::vector<std::string>{"first changed true", "second changed", "first closed"}));
}

}  // namespace
}  // namespace norvu
