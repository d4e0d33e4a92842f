#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace norvu {

// One piece of recognised speech: kind is "volatile" (may still be revised) or "final".
struct TranscriptUpdate {
  std::string_view kind;
  std::string text;
};

// Reads one text frame of the speech service. Only a well-formed "Results" message with a channel and at
// least one alternative yields an update; anything else (other types, malformed or oddly typed frames)
// yields nothing. Pure: no state, no logging, never fails.
std::optional<TranscriptUpdate> parse_transcript_message(std::string_view frame);

}  // namespace norvu
