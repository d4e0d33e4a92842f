#pragma once
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/source_status.h"
#include "runtime/stop_watch.h"

namespace norvu {

class EventBus;

struct SpeakerStatus {
  std::string speaker;  // "you" or "them"
  std::shared_ptr<SourceStatus> status;
};

// The monitor's memory between passes: what it has already told the page.
class CaptureMonitor {
 public:
  explicit CaptureMonitor(std::vector<SpeakerStatus> sources);
  // Sends "capture-status" for each source that became audible and each new warning text.
  void pass(const EventBus& events);

 private:
  struct Slot {
    SpeakerStatus source;
    bool audible_sent = false;
    std::optional<std::string> last_warning;
  };
  std::vector<Slot> slots_;
};

// A recording's monitor: a pass at once, then one every 250 ms after the previous pass ends, until the stop
// watch changes or its sender is gone.
boost::asio::awaitable<void> capture_monitor_task(const EventBus& events, std::vector<SpeakerStatus> sources,
                                                  StopReceiver stop,
                                                  std::chrono::milliseconds interval = std::chrono::milliseconds(250));

}  // namespace norvu
