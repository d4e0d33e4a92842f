#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace norvu {

// 100 ms of mono 16 kHz signed 16-bit audio: exactly kChunkSamples samples.
using AudioChunk = std::vector<std::int16_t>;
inline constexpr std::size_t kChunkSamples = 1600;
inline constexpr std::size_t kRecordingQueueChunks = 600;  // 60 s of audio waiting for its speech session

namespace audio_queue_detail {
struct Core;
}

// A producer's side of an audio queue. Copies count as separate senders; the receiver sees the end of the
// queue once every sender is gone and the queued chunks have been taken.
class AudioSender {
 public:
  AudioSender() = default;
  explicit AudioSender(std::shared_ptr<audio_queue_detail::Core> core);
  AudioSender(const AudioSender& other);
  AudioSender& operator=(const AudioSender& other);
  AudioSender(AudioSender&& other) noexcept = default;
  AudioSender& operator=(AudioSender&& other) noexcept;
  ~AudioSender();

  // Never waits: false (and the chunk is dropped) when the queue is full or its receiver is gone.
  // Safe to call from a stream thread.
  bool try_push(AudioChunk chunk) const;

 private:
  void release();
  std::shared_ptr<audio_queue_detail::Core> core_;
};

// The one consumer's side. Dropping it closes the queue to its senders.
class AudioReceiver {
 public:
  explicit AudioReceiver(std::shared_ptr<audio_queue_detail::Core> core);
  AudioReceiver(AudioReceiver&&) noexcept = default;
  AudioReceiver& operator=(AudioReceiver&&) noexcept;
  AudioReceiver(const AudioReceiver&) = delete;
  AudioReceiver& operator=(const AudioReceiver&) = delete;
  ~AudioReceiver();

  // The next chunk, or nothing once the queue has ended. Cancellable.
  boost::asio::awaitable<std::optional<AudioChunk>> next();
  std::optional<AudioChunk> try_take();
  std::size_t size() const;

 private:
  void close();
  std::shared_ptr<audio_queue_detail::Core> core_;
};

struct AudioQueue {
  AudioSender sender;
  AudioReceiver receiver;
};

// `executor` is where a waiting receiver is woken.
AudioQueue make_audio_queue(std::size_t capacity, boost::asio::any_io_executor executor);

}  // namespace norvu
