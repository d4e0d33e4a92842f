#pragma once
#include <optional>
#include <string_view>

namespace norvu {

// The two sides of a call, always handled in this order.
enum class AudioSource { Microphone, Loopback };

inline constexpr AudioSource kAudioSources[] = {AudioSource::Microphone, AudioSource::Loopback};

// "Microphone" / "Loopback": also the tail of the audio thread's name.
constexpr std::string_view source_name(AudioSource source) {
  return source == AudioSource::Microphone ? "Microphone" : "Loopback";
}

// The speaker label the source's events carry.
constexpr std::string_view source_speaker(AudioSource source) {
  return source == AudioSource::Microphone ? "you" : "them";
}

// How the page names the source in a sound check; exact, case-sensitive.
constexpr std::optional<AudioSource> parse_soundcheck_source(std::string_view text) {
  if (text == "microphone") return AudioSource::Microphone;
  if (text == "loopback") return AudioSource::Loopback;
  return std::nullopt;
}

}  // namespace norvu
