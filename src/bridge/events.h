#pragma once
#include "text/json.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace norvu {

inline constexpr std::string_view kAllWindows = "*";

// Fans native events out to the windows' pages (and, in test builds, to the control channel).
// Safe to call from any thread; each listener decides where its delivery runs.
class EventBus {
 public:
  // target is "*" for every window, else one window label.
  using Listener = std::function<void(const std::string& target, const std::string& name, const Json& payload)>;

  void add_listener(Listener listener);
  void emit_all(const std::string& name, const Json& payload = nullptr) const;
  void emit_to(const std::string& label, const std::string& name, const Json& payload = nullptr) const;

 private:
  void emit(const std::string& target, const std::string& name, const Json& payload) const;
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
};

// Where a call's channel messages go back to: the calling page, or the test control channel.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  // Which load of the receiving page is current. Channel ids are the page's own, so a channel made
  // under an earlier load has no receiver any more.
  virtual std::uint64_t generation() const { return 0; }
  // False when the message cannot reach the receiver that made the channel. The message is handed over:
  // a body's chunks travel on without a copy.
  virtual bool send(std::int64_t channel_id, std::uint64_t generation, Json message) = 0;
};

// {"channel": id, "message": message}, as a receiver of channel messages reads them; the message is moved
// in, not copied.
Json channel_envelope(std::int64_t channel_id, Json message);

// A page-side message channel handed to a command as an argument ({"__channel": <id>}).
class Channel {
 public:
  Channel(std::int64_t id, std::shared_ptr<ChannelSink> sink)
      : id_(id), sink_(std::move(sink)), generation_(sink_ ? sink_->generation() : 0) {}
  std::int64_t id() const { return id_; }
  // False when nobody receives the channel any more: the sender may stop.
  bool send(Json message) const { return sink_ && sink_->send(id_, generation_, std::move(message)); }

 private:
  std::int64_t id_;
  std::shared_ptr<ChannelSink> sink_;
  std::uint64_t generation_;
};

}  // namespace norvu
