#pragma once
#include "text/json.h"

#include <memory>
#include <string>
#include <string_view>

namespace norvu {

class EventBus;
class HeardFinals;
class SpeechSessionEvents;

// Texts the page shows as they are.
inline constexpr std::string_view kReconnectingMessage = "Reconnecting to speech\u2026";
inline constexpr std::string_view kSignInExpiredMessage = "Your norvu sign-in expired. Sign in again in Settings.";

// "capture-status" payloads, their members in byte order of the keys (kind, message, reason, speaker), the
// order the page receives them in.
namespace capture_status {
Json connecting(std::string_view speaker);
Json connected(std::string_view speaker);
Json reconnecting(std::string_view speaker);
Json failed_unauthorized();
Json failed(std::string_view message);
Json stopped();
// The speaker's source was heard for the first time in this recording.
Json audible(std::string_view speaker);
// A new warning text about the speaker's source.
Json warning(std::string_view speaker, std::string_view message);
}  // namespace capture_status

// Broadcast to every window; a failed delivery is not retried or reported.
void emit_capture_status(const EventBus& events, Json payload);

// A speech session's reports as the page sees them: "transcript" and "capture-status" events to every window;
// each final line is also kept in `heard`, when given.
std::shared_ptr<const SpeechSessionEvents> speech_session_events(const EventBus& events,
                                                                 std::shared_ptr<HeardFinals> heard = nullptr);

}  // namespace norvu
