#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <memory>

namespace norvu {

namespace stop_watch_detail {
struct Core;
struct Slot;
}  // namespace stop_watch_detail

// One task's view of a watched boolean (a recording's stop signal).
class StopReceiver {
 public:
  StopReceiver(std::shared_ptr<stop_watch_detail::Core> core, std::shared_ptr<stop_watch_detail::Slot> slot);
  StopReceiver(StopReceiver&&) noexcept = default;
  StopReceiver& operator=(StopReceiver&&) noexcept = default;
  ~StopReceiver();

  bool value() const;
  // Ends on a value sent after this receiver last looked (true), or once the sending side is gone (false).
  // Cancellable.
  boost::asio::awaitable<bool> changed();

 private:
  std::shared_ptr<stop_watch_detail::Core> core_;
  std::shared_ptr<stop_watch_detail::Slot> slot_;
};

// The sending side. Dropping it ends every receiver's wait.
class StopSender {
 public:
  explicit StopSender(bool initial = false);
  StopSender(StopSender&&) noexcept = default;
  StopSender& operator=(StopSender&&) noexcept = default;
  ~StopSender();

  void send(bool value);
  // A new receiver whose waits are woken on `executor`; it has seen the current value.
  StopReceiver subscribe(boost::asio::any_io_executor executor) const;

 private:
  std::shared_ptr<stop_watch_detail::Core> core_;
};

}  // namespace norvu
