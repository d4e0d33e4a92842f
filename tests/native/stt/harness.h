#pragma once
// Running coroutines from a test, and watching the events the program would send to its windows.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/events.h"
#include "runtime/runtime.h"
#include "text/json.h"

namespace norvu::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <class T>
T run(Runtime& runtime, boost::asio::awaitable<T> task) {
  return boost::asio::co_spawn(runtime.executor(), std::move(task), boost::asio::use_future).get();
}

struct Event {
  std::string name;
  Json payload;
  Clock::time_point at;

  std::string kind() const { return payload.is_object() && payload.contains("kind") ? payload["kind"].get<std::string>() : ""; }
  std::string speaker() const {
    return payload.is_object() && payload.contains("speaker") ? payload["speaker"].get<std::string>() : "";
  }
};

// Every event sent through the bus, in order, with the time it was sent.
class EventLog {
 public:
  explicit EventLog(EventBus& bus) {
    bus.add_listener([this](const std::string&, const std::string& name, const Json& payload) {
      {
        std::lock_guard lock(mutex_);
        events_.push_back(Event{name, payload, Clock::now()});
      }
      changed_.notify_all();
    });
  }

  std::vector<Event> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // The first event from index `from` on that matches, waiting up to `timeout`; false when none came.
  bool wait_for(const std::function<bool(const Event&)>& match, std::chrono::milliseconds timeout = 5s,
                std::size_t from = 0) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (std::size_t i = from; i < events_.size(); ++i)
        if (match(events_[i])) return true;
      return false;
    });
  }

  // Waits until at least `count` events match.
  bool wait_count(const std::function<bool(const Event&)>& match, std::size_t count,
                  std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(), match)) >= count;
    });
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

  // Compact wire form, as the page receives it.
  static std::string wire(const Event& e) { return e.name + " " + e.payload.dump(); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

inline std::function<bool(const Event&)> status(const std::string& kind, const std::string& speaker = "") {
  return [kind, speaker](const Event& e) {
    return e.name == "capture-status" && e.kind() == kind && (speaker.empty() || e.speaker() == speaker);
  };
}

inline std::function<bool(const Event&)> transcript(const std::string& text) {
  return [text](const Event& e) { return e.name == "transcript" && e.payload["text"] == text; };
}

}  // namespace norvu::testing
