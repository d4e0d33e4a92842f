#pragma once
#include "text/json.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace norvu {

class Bridge;
class EventBus;

// Test builds only: a Unix socket through which a test calls any command as any window, evaluates script
// in a window's page, and receives every event and channel message. Newline-delimited JSON.
class ControlChannel {
 public:
  using EvalDone = std::function<void(std::expected<Json, std::string>)>;
  using Evaluate = std::function<void(const std::string& window, const std::string& expression, EvalDone done)>;

  static std::expected<std::unique_ptr<ControlChannel>, std::string> start(const std::string& path,
                                                                             const Bridge& bridge, EventBus& events,
                                                                             Evaluate evaluate);
  ~ControlChannel();

  struct Impl;

 private:
  explicit ControlChannel(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace norvu
