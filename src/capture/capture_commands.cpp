#include "capture/capture_commands.h"

#include <cstdlib>

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "capture/recording.h"
#include "files/token_store.h"
#include "platform/pulse_capture.h"

namespace norvu {

namespace {

SpeechService speech_service() {
  SpeechService service;
#ifdef NORVU_TEST_HOOKS
  // Test builds talk to the local stand-in and trust its throw-away authority.
  if (const char* base = std::getenv("NORVU_TEST_SPEECH_URL"); base != nullptr && *base != '\0') service.base = base;
  if (const char* ca = std::getenv("NORVU_TEST_CA_FILE"); ca != nullptr && *ca != '\0') service.extra_ca_file = ca;
#endif
  return service;
}

CaptureEnvironment environment(AppServices& app) {
  CaptureEnvironment env;
  env.events = &app.events;
  env.runtime = &app.runtime;
  env.client = app.state.http->client;
  env.read_token = [] { return read_saved_token(); };
  env.start_audio = [backend = make_pulse_audio_backend()](StopFlag stop, AudioSender sender,
                                                             std::shared_ptr<SourceStatus> status, AudioSource source) {
    return start_audio_thread(std::move(stop), std::move(sender), std::move(status), source, backend);
  };
  env.speech = speech_service();
  return env;
}

}  // namespace

void register_capture_commands(CommandTable& table) {
  table.add_task("start_capture", [](Args args, CallContext call) -> asio::awaitable<CommandResult> {
    auto value = args.get<Json>("options");
    if (!value) co_return std::unexpected(value.error());
    auto options = read_capture_options(*value);
    if (!options) co_return std::unexpected(args.error("options", options.error()));
    co_return co_await start_capture(*call.app->state.capture, environment(*call.app), std::move(*options));
  });
  table.add_task("stop_capture", [](Args, CallContext call) -> asio::awaitable<CommandResult> {
    co_return co_await stop_capture(*call.app->state.capture, environment(*call.app));
  });
  // The last recording's finals as the program heard them, for a page that came back after its web process
  // ended; null when none is kept.
  table.add_main("heard_finals", [](const Args&, CallContext& call) -> CommandResult {
    return call.app->state.capture->heard->to_json();
  });
  // The page's call holds the finals now (it is saved): they are let go.
  table.add_main("forget_heard_finals", [](const Args&, CallContext& call) -> CommandResult {
    call.app->state.capture->heard->forget();
    return nullptr;
  });
}

}  // namespace norvu
