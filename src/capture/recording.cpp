#include "capture/recording.h"

#include "bridge/args.h"
#include "capture/capture_events.h"
#include "capture/capture_monitor.h"
#include "runtime/blocking_job.h"
#include "runtime/runtime.h"

namespace norvu {

namespace {

// Ends every part of a recording that has been taken out of the state (or was never stored).
asio::awaitable<void> wind_down(CaptureSession session, const CaptureEnvironment& env) {
  session.signal_stop();
  for (const auto& task : session.session_tasks) co_await join_or_abort(task, env.timing.session_join);
  co_await abort_and_join(session.helper_tasks);
  // Joining blocks, so it happens on the blocking pool; a thread that ended by a fault is joined like any other.
  // The threads stay in this frame, which waits for the job: the job only borrows them.
  std::vector<std::thread> threads = std::move(session.audio_threads);
  const auto join_all = [&threads] {
    for (auto& thread : threads)
      if (thread.joinable()) thread.join();
    return true;
  };
  (void)co_await run_blocking(*env.runtime, join_all);
}

// Opens the latch on every way out, so that a start waiting for this stop never waits forever.
struct OpenOnExit {
  std::shared_ptr<Latch> latch;
  ~OpenOnExit() {
    if (latch) latch->open();
  }
};

}  // namespace

std::expected<CaptureOptions, std::string> read_capture_options(const Json& value) {
  if (!value.is_object()) return std::unexpected(type_mismatch(value, "struct Options"));
  CaptureOptions options;
  auto server_url = record_field<std::string>(value, "serverUrl");
  if (!server_url) return std::unexpected(server_url.error());
  auto keyterms = record_field<std::vector<std::string>>(value, "keyterms");
  if (!keyterms) return std::unexpected(keyterms.error());
  auto language = record_field<std::string>(value, "language");
  if (!language) return std::unexpected(language.error());
  auto hints = record_field<std::vector<std::string>>(value, "languageHints");
  if (!hints) return std::unexpected(hints.error());
  return CaptureOptions{std::move(*server_url), std::move(*keyterms), std::move(*language), std::move(*hints)};
}

asio::awaitable<void> stop_capture_session(CaptureState& state, const CaptureEnvironment& env,
                                           std::shared_ptr<Latch> winding_down) {
  std::optional<CaptureSession> session;
  {
    co_await state.lock.async_lock();
    AsyncMutex::Hold hold(state.lock);
    session = std::exchange(state.session, std::nullopt);
    if (session && winding_down) {
      std::erase_if(state.winding_down, [](const auto& latch) { return latch->is_open(); });
      state.winding_down.push_back(std::move(winding_down));
    }
  }
  if (!session) co_return;
  co_await wind_down(std::move(*session), env);
}

asio::awaitable<std::expected<Json, std::string>> stop_capture(CaptureState& state, const CaptureEnvironment& env) {
  OpenOnExit winding{std::make_shared<Latch>()};
  co_await stop_capture_session(state, env, winding.latch);
  emit_capture_status(*env.events, capture_status::stopped());
  co_return Json(nullptr);
}

asio::awaitable<std::expected<Json, std::string>> start_capture(CaptureState& state, CaptureEnvironment env,
                                                                CaptureOptions options) {
  co_await state.starting.async_lock();
  AsyncMutex::Hold starting(state.starting);

  co_await stop_capture_session(state, env);
  // A recording that a stop_capture took out may still be sending its last events.
  std::vector<std::shared_ptr<Latch>> earlier;
  {
    co_await state.lock.async_lock();
    AsyncMutex::Hold hold(state.lock);
    earlier = state.winding_down;
  }
  for (const auto& latch : earlier) co_await latch->wait();

  auto saved = env.read_token();
  if (!saved || !*saved || (*saved)->empty()) co_return std::unexpected(std::string(kSignInRequired));

  auto config = std::make_shared<const SessionConfig>(SessionConfig{
      std::move(options.server_url), std::move(**saved), std::move(options.keyterms), std::move(options.language),
      std::move(options.language_hints)});
  auto tokens = std::make_shared<SpeechTokenSource>(env.client, config, env.timing.token);
  auto first = co_await request_speech_token(tokens);
  if (!first) {
    if (first.error().is_unauthorized()) co_return std::unexpected(std::string("unauthorized"));
    co_return std::unexpected(first.error().message);
  }

  // Held from the first spawned task until the session is stored: a stop_capture in between waits and
  // finds this recording, so its "stopped" never comes after this recording's first event.
  co_await state.lock.async_lock();
  AsyncMutex::Hold hold(state.lock);
  auto io = env.runtime->executor();
  CaptureSession session;
  session.stop_flag = std::make_shared<std::atomic<bool>>(false);
  session.stop_tx = std::make_unique<StopSender>(false);
  std::vector<SpeakerStatus> statuses;
  state.heard->begin(epoch_ms_now());
  const auto speech_events = speech_session_events(*env.events, state.heard);
  for (const AudioSource source : kAudioSources) {
    const std::string speaker(source_speaker(source));
    auto queue = make_audio_queue(kRecordingQueueChunks, io);
    auto status = std::make_shared<SourceStatus>();
    auto thread = env.start_audio(session.stop_flag, std::move(queue.sender), status, source);
    if (!thread) {
      // Never leave half a recording behind.
      co_await wind_down(std::move(session), env);
      co_return std::unexpected("Couldn't start recording (" + thread.error() + ").");
    }
    session.audio_threads.push_back(std::move(*thread));
    session.session_tasks.push_back(TaskHandle::spawn(
        io, run_speech_session(speech_events, speaker, std::move(queue.receiver), tokens, config,
                               session.stop_tx->subscribe(io), env.speech, env.timing.session)));
    statuses.push_back(SpeakerStatus{speaker, std::move(status)});
  }
  session.helper_tasks.push_back(TaskHandle::spawn(io, speech_token_refresher(session.stop_tx->subscribe(io), tokens)));
  session.helper_tasks.push_back(TaskHandle::spawn(
      io, capture_monitor_task(*env.events, std::move(statuses), session.stop_tx->subscribe(io),
                               env.timing.monitor_interval)));

  state.session = std::move(session);
  co_return Json(nullptr);
}

}  // namespace norvu
