#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio/audio_queue.h"
#include "audio/audio_source.h"
#include "audio/audio_thread.h"
#include "audio/source_status.h"
#include "stt/speech_session.h"
#include "stt/speech_token.h"

namespace norvu {

class EventBus;
class Runtime;
namespace http {
class Client;
}

// Starts one source's audio thread; the thread feeds `sender` until `stop` is raised.
using AudioThreadStarter = std::function<std::expected<std::thread, std::string>(
    StopFlag stop, AudioSender sender, std::shared_ptr<SourceStatus> status, AudioSource source)>;

// The saved sign-in token: none when nothing (or nothing but "") is saved, an error when the store fails.
using SavedTokenReader = std::function<std::expected<std::optional<std::string>, std::string>()>;

struct CaptureTiming {
  SessionTiming session;
  TokenTiming token;
  std::chrono::milliseconds session_join{4'000};  // how long a stop waits for each speech session
  std::chrono::milliseconds monitor_interval{250};
};

// What a recording reaches of the program. The command builds it from the running program; tests build it
// around fakes and shorter times.
struct CaptureEnvironment {
  const EventBus* events = nullptr;
  Runtime* runtime = nullptr;
  std::shared_ptr<http::Client> client;
  SavedTokenReader read_token;
  AudioThreadStarter start_audio;
  SpeechService speech;
  CaptureTiming timing;
};

}  // namespace norvu
