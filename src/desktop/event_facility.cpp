/*
 * Lets a page send events through the same emitter that native code uses, to all windows or to one
 * named target. Both handlers check their arguments in full before emitting, so a refused call
 * sends nothing.
 */
#include "desktop/event_facility.h"

#include <cctype>

#include "app_services.h"
#include "bridge/dispatcher.h"

namespace norvu {

namespace {
// Page events share the native events' road; they must not pose as the program's own.
bool valid_event_name(const std::string& name) {
  // The limit counts bytes, not letters. Letters, digits and the four signs below pass, so
  // "notes:saved" is accepted, while "notes.saved" and the empty name are refused.
  if (name.empty() || name.size() > 128) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '/')) return false;
  return true;
}
}  // namespace

void register_event_facility(CommandTable& facilities) {
  facilities.add_main("plugin:event|emit", [](const Args& args, CallContext& call) -> CommandResult {
    auto event = args.get<std::string>("event");
    if (!event) return std::unexpected(event.error());
    if (!valid_event_name(*event)) return std::unexpected(args.error("event", "invalid event name"));
    // Two layers come back: the outer one holds an argument error, the inner one is empty when the
    // page gave no payload, and that goes out as null.
    auto payload = args.optional<Json>("payload");
    if (!payload) return std::unexpected(payload.error());
    call.app->events.emit_all(*event, payload->value_or(nullptr));
    return nullptr;
  });
  facilities.add_main("plugin:event|emit_to", [](const Args& args, CallContext& call) -> CommandResult {
    auto target = args.get<std::string>("target");
    if (!target) return std::unexpected(target.error());
    auto event = args.get<std::string>("event");
    if (!event) return std::unexpected(event.error());
    // The name is checked here as well, so that aiming at one window is no way around the rule for
    // emit.
    if (!valid_event_name(*event)) return std::unexpected(args.error("event", "invalid event name"));
    auto payload = args.optional<Json>("payload");
    if (!payload) return std::unexpected(payload.error());
    call.app->events.emit_to(*target, *event, payload->value_or(nullptr));
    return nullptr;
  });
}

}  // namespace norvu
