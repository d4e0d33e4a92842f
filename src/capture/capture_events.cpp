/*
 * Builds the status payloads and turns a speech session's callbacks into events on the bus. Each
 * callback makes one payload and emits it to every window on the caller's thread. A final
 * transcript also goes into the list of heard finals, before it is emitted.
 */
#include "capture/capture_events.h"

#include "bridge/events.h"
#include "capture/heard_finals.h"
#include "stt/speech_session.h"

namespace norvu {

namespace capture_status {

Json connecting(std::string_view speaker) { return {{"kind", "connecting"}, {"speaker", speaker}}; }
Json connected(std::string_view speaker) { return {{"kind", "connected"}, {"speaker", speaker}}; }
Json reconnecting(std::string_view speaker) {
  return {{"kind", "reconnecting"}, {"message", kReconnectingMessage}, {"speaker", speaker}};
}
// Carries a reason next to the message, so a page can tell an expired sign-in from other failures
// without comparing texts; failed() has no such member.
Json failed_unauthorized() {
  return {{"kind", "failed"}, {"message", kSignInExpiredMessage}, {"reason", "unauthorized"}};
}
Json failed(std::string_view message) { return {{"kind", "failed"}, {"message", message}}; }
Json stopped() { return {{"kind", "stopped"}}; }
Json audible(std::string_view speaker) { return {{"kind", "audible"}, {"speaker", speaker}}; }
Json warning(std::string_view speaker, std::string_view message) {
  return {{"kind", "warning"}, {"message", message}, {"speaker", speaker}};
}

}  // namespace capture_status

// Every status goes out under this one event name, so a receiver tells them apart by "kind".
void emit_capture_status(const EventBus& events, Json payload) { events.emit_all("capture-status", payload); }

namespace {

// Holds the bus by reference and shares ownership of the finals: the bus must outlive every
// session that reports through this object, while the finals stay alive with it.
class BusSpeechSessionEvents final : public SpeechSessionEvents {
 public:
  BusSpeechSessionEvents(const EventBus& events, std::shared_ptr<HeardFinals> heard)
      : events_(events), heard_(std::move(heard)) {}

  void transcript(std::string_view speaker, std::string_view kind, std::string text) const override {
    // Must come before the emit, which moves the text away. Kinds other than "final" are sent but
    // not kept, and an empty final is still sent although the list skips it.
    if (heard_ && kind == "final") heard_->add(speaker, text, epoch_ms_now());
    events_.emit_all("transcript", Json{{"kind", kind}, {"speaker", speaker}, {"text", std::move(text)}});
  }
  void connecting(std::string_view speaker) const override {
    emit_capture_status(events_, capture_status::connecting(speaker));
  }
  void connected(std::string_view speaker) const override {
    emit_capture_status(events_, capture_status::connected(speaker));
  }
  void reconnecting(std::string_view speaker) const override {
    emit_capture_status(events_, capture_status::reconnecting(speaker));
  }
  void sign_in_expired() const override { emit_capture_status(events_, capture_status::failed_unauthorized()); }
  void failed(std::string_view message) const override {
    emit_capture_status(events_, capture_status::failed(message));
  }

 private:
  const EventBus& events_;
  std::shared_ptr<HeardFinals> heard_;
};

}  // namespace

std::shared_ptr<const SpeechSessionEvents> speech_session_events(const EventBus& events,
                                                                 std::shared_ptr<HeardFinals> heard) {
  // The result is shared and const, so one object can serve several sessions at once; it keeps no
  // state of its own that changes between calls.
  return std::make_shared<BusSpeechSessionEvents>(events, std::move(heard));
}

}  // namespace norvu
