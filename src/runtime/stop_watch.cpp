/*
 * Broadcasts a boolean from a sender to its subscribers through a shared, mutex-guarded core. A
 * send stores the value, raises the version and pokes each slot's wake channel; a receiver
 * compares versions, so several sends between two looks count as one change.
 */
#include "runtime/stop_watch.h"

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace norvu {

namespace asio = boost::asio;

namespace stop_watch_detail {

struct Slot {
  explicit Slot(asio::any_io_executor executor) : wake(std::move(executor), 1) {}
  std::uint64_t seen = 0;
  asio::experimental::concurrent_channel<void(boost::system::error_code)> wake;
};

struct Core {
  std::mutex mutex;
  bool value = false;
  std::uint64_t version = 0;
  bool sender_alive = true;
  std::vector<std::shared_ptr<Slot>> slots;

  void wake_all() {
    std::vector<std::shared_ptr<Slot>> copy;
    {
      std::lock_guard lock(mutex);
      // The copied pointers keep a slot alive if its receiver goes before the unlocked sends
      // below.
      copy = slots;
    }
    // A full one-place channel refuses the send, but the wake already queued makes the receiver
    // look again.
    for (auto& slot : copy) slot->wake.try_send(boost::system::error_code{});
  }
};

}  // namespace stop_watch_detail

using stop_watch_detail::Core;
using stop_watch_detail::Slot;

StopReceiver::StopReceiver(std::shared_ptr<Core> core, std::shared_ptr<Slot> slot)
    : core_(std::move(core)), slot_(std::move(slot)) {}

StopReceiver::~StopReceiver() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  std::erase(core_->slots, slot_);
}

bool StopReceiver::value() const {
  std::lock_guard lock(core_->mutex);
  return core_->value;
}

asio::awaitable<bool> StopReceiver::changed() {
  for (;;) {
    {
      std::lock_guard lock(core_->mutex);
      if (core_->version != slot_->seen) {
        slot_->seen = core_->version;
        co_return true;
      }
      // Checked after the version, so a last send is still reported before the end.
      if (!core_->sender_alive) co_return false;
    }
    // A wake may be stale: version 1 seen without waiting leaves one queued, so the next call
    // wakes, finds 1 == 1 and waits again.
    co_await slot_->wake.async_receive(asio::use_awaitable);
  }
}

StopSender::StopSender(bool initial) : core_(std::make_shared<Core>()) { core_->value = initial; }

StopSender::~StopSender() {
  if (!core_) return;
  {
    std::lock_guard lock(core_->mutex);
    core_->sender_alive = false;
  }
  core_->wake_all();
}

void StopSender::send(bool value) {
  {
    std::lock_guard lock(core_->mutex);
    core_->value = value;
    ++core_->version;
  }
  core_->wake_all();
}

StopReceiver StopSender::subscribe(asio::any_io_executor executor) const {
  auto slot = std::make_shared<Slot>(std::move(executor));
  std::lock_guard lock(core_->mutex);
  // Noted and registered under one lock, so no send falls between.
  slot->seen = core_->version;
  core_->slots.push_back(slot);
  return StopReceiver(core_, std::move(slot));
}

}  // namespace norvu
