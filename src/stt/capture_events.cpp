/*
 * Builds the JSON payloads for capture status and sends them, like transcript pieces, to all
 * listeners through the event bus. The "kind" member tells the payloads apart.
 */
#include "stt/capture_events.h"

#include "bridge/events.h"

namespace norvu {

using nlohmann::json;

namespace capture_status {

// Each inner pair starts with a string, so the JSON library builds an object from the braces, not
// an array.
json connecting(std::string_view speaker) { return {{"kind", "connecting"}, {"speaker", speaker}}; }
json connected(std::string_view speaker) { return {{"kind", "connected"}, {"speaker", speaker}}; }
json reconnecting(std::string_view speaker) {
  return {{"kind", "reconnecting"}, {"speaker", speaker}, {"message", kReconnectingMessage}};
}
// Shares its kind with failed(); only this one carries a "reason".
json failed_unauthorized() {
  return {{"kind", "failed"}, {"reason", "unauthorized"}, {"message", kSignInExpiredMessage}};
}
json failed(std::string_view message) { return {{"kind", "failed"}, {"message", message}}; }
json stopped() { return {{"kind", "stopped"}}; }

}  // namespace capture_status

void emit_transcript(const EventBus& events, std::string_view speaker, std::string_view kind, std::string text) {
  events.emit_all("transcript", json{{"kind", kind}, {"speaker", speaker}, {"text", std::move(text)}});
}

void emit_capture_status(const EventBus& events, json payload) { events.emit_all("capture-status", payload); }

}  // namespace norvu
