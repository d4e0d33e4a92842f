#pragma once
#include <string>

#include "bridge/dispatcher.h"

namespace norvu {

struct AppServices;

// The single road from a page (or the test control channel) to native code. Application commands are
// open to every window; the shell's facility commands ("plugin:<facility>|<command>") only to the windows
// the permission tables grant them to.
class Bridge {
 public:
  Bridge(AppServices& app, const CommandTable& commands, const CommandTable& facilities)
      : app_(app), commands_(commands), facilities_(facilities) {}

  // Main thread only. Answers through `reply` exactly once, now or later.
  void call(const std::string& window, const std::string& name, Json args, std::shared_ptr<ChannelSink> channels,
            Reply reply) const;

 private:
  AppServices& app_;
  const CommandTable& commands_;
  const CommandTable& facilities_;
};

}  // namespace norvu
