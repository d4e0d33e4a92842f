/*
 * Polls the state of each audio source and reports only what changed since the last pass. The task
 * owns the monitor and alternates a pass with a wait that either the timer or the stop watch ends.
 */
#include "capture/capture_monitor.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "capture/capture_events.h"

namespace norvu {

namespace asio = boost::asio;

CaptureMonitor::CaptureMonitor(std::vector<SpeakerStatus> sources) {
  for (auto& source : sources) slots_.push_back(Slot{std::move(source)});
}

void CaptureMonitor::pass(const EventBus& events) {
  for (auto& slot : slots_) {
    if (!slot.audible_sent && slot.source.status->heard()) {
      // Never reset, so a source is announced at most once per monitor.
      slot.audible_sent = true;
      emit_capture_status(events, capture_status::audible(slot.source.speaker));
    }
    // Copied under the lock, sent without it.
    auto warning = slot.source.status->warning();
    if (warning == slot.last_warning) continue;
    if (warning) emit_capture_status(events, capture_status::warning(slot.source.speaker, *warning));
    // A cleared warning is remembered without being sent, so the same text coming back counts as
    // new: "low", none, "low" sends two events.
    slot.last_warning = std::move(warning);
  }
}

asio::awaitable<void> capture_monitor_task(const EventBus& events, std::vector<SpeakerStatus> sources,
                                           StopReceiver stop, std::chrono::milliseconds interval) {
  using namespace asio::experimental::awaitable_operators;
  CaptureMonitor monitor(std::move(sources));
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    monitor.pass(events);
    timer.expires_after(interval);
    auto woke = co_await (timer.async_wait(asio::use_awaitable) || stop.changed());
    // Index 1 means the stop watch ended the wait; the operator has then cancelled the timer.
    if (woke.index() == 1) co_return;
  }
}

}  // namespace norvu
