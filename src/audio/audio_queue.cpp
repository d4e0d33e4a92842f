/*
 * Carries audio chunks from any number of senders to one receiving coroutine through a bounded
 * ring. Both sides share one Core, whose mutex guards the ring, the sender count and the open
 * flag, while a one-slot channel wakes the receiver. A push stores its chunk before it signals;
 * next() tries to take, checks for the end and only then waits.
 */
#include "audio/audio_queue.h"

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <mutex>

namespace norvu {

namespace asio = boost::asio;

namespace audio_queue_detail {

// A ring of `capacity` slots, so a push never allocates beyond the chunk the producer already made.
struct Core {
  Core(std::size_t capacity, asio::any_io_executor executor) : slots(capacity), wake(std::move(executor), 1) {}

  std::mutex mutex;
  std::vector<AudioChunk> slots;
  std::size_t head = 0;
  std::size_t count = 0;
  // Starts at 1 for the sender that make_audio_queue builds, because the constructor taking a Core
  // does not count itself.
  std::size_t senders = 1;
  bool receiver_open = true;
  // Holds at most one pending wake-up, so a push between the receiver's check and its wait is never lost.
  asio::experimental::concurrent_channel<void(boost::system::error_code)> wake;

  // A failed send means a wake-up is already pending, which is enough, so the result is ignored.
  void signal() { wake.try_send(boost::system::error_code{}); }
};

}  // namespace audio_queue_detail

using audio_queue_detail::Core;

AudioSender::AudioSender(std::shared_ptr<Core> core) : core_(std::move(core)) {}

AudioSender::AudioSender(const AudioSender& other) : core_(other.core_) {
  if (core_) {
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
}

AudioSender& AudioSender::operator=(const AudioSender& other) {
  if (this != &other) {
    // The copy raises the count before the old core is released, so assigning between two senders
    // of one queue cannot bring it to zero on the way.
    AudioSender copy(other);
    *this = std::move(copy);
  }
  return *this;
}

AudioSender& AudioSender::operator=(AudioSender&& other) noexcept {
  if (this != &other) {
    release();
    // The count stays as it is: the moved-from sender is left empty and its release does nothing.
    core_ = std::move(other.core_);
  }
  return *this;
}

AudioSender::~AudioSender() { release(); }

void AudioSender::release() {
  if (!core_) return;
  bool last = false;
  {
    std::lock_guard lock(core_->mutex);
    last = --core_->senders == 0;
  }
  // A waiting receiver must wake once more to see that the queue has ended.
  if (last) core_->signal();
  core_.reset();
}

bool AudioSender::try_push(AudioChunk chunk) const {
  if (!core_) return false;
  {
    std::lock_guard lock(core_->mutex);
    if (!core_->receiver_open || core_->count == core_->slots.size()) return false;
    // The first free slot, wrapped round: with 4 slots, head 3 and count 2 it is slot 1.
    core_->slots[(core_->head + core_->count) % core_->slots.size()] = std::move(chunk);
    ++core_->count;
  }
  core_->signal();
  return true;
}

AudioReceiver::AudioReceiver(std::shared_ptr<Core> core) : core_(std::move(core)) {}

AudioReceiver& AudioReceiver::operator=(AudioReceiver&& other) noexcept {
  if (this != &other) {
    close();
    core_ = std::move(other.core_);
  }
  return *this;
}

AudioReceiver::~AudioReceiver() { close(); }

void AudioReceiver::close() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  core_->receiver_open = false;
  // Swapping with an empty vector frees the samples now, though senders may keep the core alive
  // much longer.
  for (auto& slot : core_->slots) AudioChunk().swap(slot);
  core_->count = 0;
}

std::optional<AudioChunk> AudioReceiver::try_take() {
  if (!core_) return std::nullopt;
  std::lock_guard lock(core_->mutex);
  if (core_->count == 0) return std::nullopt;
  AudioChunk chunk = std::move(core_->slots[core_->head]);
  core_->head = (core_->head + 1) % core_->slots.size();
  --core_->count;
  return chunk;
}

std::size_t AudioReceiver::size() const {
  if (!core_) return 0;
  std::lock_guard lock(core_->mutex);
  return core_->count;
}

asio::awaitable<std::optional<AudioChunk>> AudioReceiver::next() {
  for (;;) {
    if (auto chunk = try_take()) co_return chunk;
    {
      std::lock_guard lock(core_->mutex);
      // Chunks pushed before the last sender left are still delivered: try_take above ran first.
      if (core_->count == 0 && core_->senders == 0) co_return std::nullopt;
    }
    // A wake-up may be left over from a chunk already taken, so the loop checks again instead of
    // trusting it.
    co_await core_->wake.async_receive(asio::use_awaitable);
  }
}

AudioQueue make_audio_queue(std::size_t capacity, asio::any_io_executor executor) {
  // With no slots every push would be refused, so 0 becomes 1.
  auto core = std::make_shared<Core>(capacity == 0 ? 1 : capacity, std::move(executor));
  return AudioQueue{AudioSender(core), AudioReceiver(core)};
}

}  // namespace norvu
