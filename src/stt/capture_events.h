#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace norvu {

class EventBus;

// Texts the page shows as they are.
inline constexpr std::string_view kReconnectingMessage = "Reconnecting to speech\u2026";
inline constexpr std::string_view kSignInExpiredMessage = "Your norvu sign-in expired. Sign in again in Settings.";

// "capture-status" payloads. JSON objects keep their members in byte order of the keys, which is the order
// the page receives them in.
namespace capture_status {
nlohmann::json connecting(std::string_view speaker);
nlohmann::json connected(std::string_view speaker);
nlohmann::json reconnecting(std::string_view speaker);
nlohmann::json failed_unauthorized();
nlohmann::json failed(std::string_view message);
nlohmann::json stopped();
}  // namespace capture_status

// Broadcast to every window; a failed delivery is not retried or reported.
void emit_transcript(const EventBus& events, std::string_view speaker, std::string_view kind, std::string text);
void emit_capture_status(const EventBus& events, nlohmann::json payload);

}  // namespace norvu
