/*
 * Registers the commands for taking a screenshot and for storing the choice to hide from captures.
 * Both are coroutines that check their arguments and then hand the work to run_blocking, since it
 * waits for the main thread, a lock and, in a capture, a sleep.
 */
#include "screen/screen_commands.h"

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "runtime/blocking_job.h"
#include "screen/capture_protection.h"
#include "screen/screen_capture.h"

namespace norvu {
namespace {

asio::awaitable<CommandResult> capture_screen(Args args, CallContext call) {
  auto kind = args.get<std::string>("kind");
  if (!kind) co_return std::unexpected(kind.error());
  auto pid = args.optional<std::uint32_t>("pid");
  // The outer layer reports a bad argument; the inner optional is passed on to the job as it is.
  if (!pid) co_return std::unexpected(pid.error());
  if (*kind != "window" && *kind != "display") co_return std::unexpected("Invalid capture type");
  const CaptureKind capture = *kind == "window" ? CaptureKind::Window : CaptureKind::Display;
  AppServices& app = *call.app;
  // The services are captured by reference and must outlive the job; kind and pid are copied.
  auto answer = co_await run_blocking(app.runtime, [&app, capture, pid = *pid] {
    return capture_screen_job(window_lookup(app.windows), *app.state.screen, capture, pid);
  });
  if (!answer) co_return std::unexpected("Couldn't capture the screen");
  co_return std::move(*answer);
}

asio::awaitable<CommandResult> set_hidden_from_capture(Args args, CallContext call) {
  auto hidden = args.get<bool>("hidden");
  if (!hidden) co_return std::unexpected(hidden.error());
  AppServices& app = *call.app;
  auto done = co_await run_blocking(app.runtime, [&app, hidden = *hidden] {
    return set_capture_exclusion(window_lookup(app.windows), *app.state.screen, hidden);
  });
  if (!done) co_return std::unexpected(kProtectionUnavailable);
  // The first check was for the job itself; this one passes on set_capture_exclusion's own error,
  // which it returns whenever hidden is true.
  if (!*done) co_return std::unexpected(done->error());
  co_return nullptr;
}

}  // namespace

void register_screen_commands(CommandTable& table) {
  table.add_task("capture_screen", capture_screen);
  table.add_task("set_hidden_from_capture", set_hidden_from_capture);
}

}  // namespace norvu
