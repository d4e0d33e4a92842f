#pragma once
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "bridge/args.h"
#include "bridge/events.h"
#include "text/json.h"

namespace norvu {

struct AppServices;

using CommandResult = std::expected<Json, std::string>;

// Who made a call and where its channel messages go back to.
struct CallContext {
  AppServices* app = nullptr;
  std::string window;  // the calling window's label
  std::shared_ptr<ChannelSink> channels;
};

using MainCommand = std::function<CommandResult(const Args& args, CallContext& call)>;
using TaskCommand = std::function<boost::asio::awaitable<CommandResult>(Args args, CallContext call)>;

// Answers a call exactly once: a value or an error text.
using Reply = std::function<void(CommandResult)>;

// Starts its work on the calling thread and hands `reply` on to it, to be answered from whichever thread
// that work ends on.
using HandoffCommand = std::function<void(const Args& args, CallContext& call, Reply reply)>;

}  // namespace norvu
