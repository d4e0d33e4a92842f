/*
 * Chooses the command table by the name's prefix and turns a missing grant or an unknown name into
 * an error reply.
 */
#include "bridge/bridge.h"

#include "app_services.h"

namespace norvu {

void Bridge::call(const std::string& window, const std::string& name, Json args, std::shared_ptr<ChannelSink> channels,
                  Reply reply) const {
  CallContext call{&app_, window, std::move(channels)};
  if (name.starts_with("plugin:")) {
    if (app_.context.security.grant_for(window, name) == nullptr) {
      reply(std::unexpected(name + " not allowed on window \"" + window + "\""));
      return;
    }
    // `reply` is copied, not moved, so it can still answer here when dispatch returns false.
    if (!facilities_.dispatch(name, std::move(args), std::move(call), reply, app_.runtime))
      reply(std::unexpected(command_not_found(name)));
    return;
  }
  if (!commands_.dispatch(name, std::move(args), std::move(call), reply, app_.runtime))
    reply(std::unexpected(command_not_found(name)));
}

}  // namespace norvu
