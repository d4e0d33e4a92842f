#include "interview_shortcuts/interview_shortcut_commands.h"

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "interview_shortcuts/interview_bindings.h"
#include "runtime/blocking_job.h"

namespace norvu {
namespace {

constexpr const char* kStateUnavailable = "Shortcut state unavailable";
constexpr const char* kRegistrationUnavailable = "Shortcut registration unavailable";

asio::awaitable<CommandResult> configure_interview_shortcuts(Args args, CallContext call) {
  auto raw = args.get<Json>("bindings");
  if (!raw) co_return std::unexpected(raw.error());
  auto bindings = parse_bindings(*raw);
  if (!bindings) co_return std::unexpected(args.error("bindings", bindings.error()));

  AppServices& app = *call.app;
  InterviewShortcuts& state = *app.state.interview_shortcuts;
  co_await state.apply_lock.async_lock();
  AsyncMutex::Hold hold(state.apply_lock);

  // The handler sees an empty map while keys come and go, never a half-built one.
  std::map<HotKey, std::string> previous;
  {
    auto registered = state.registered.lock();
    if (!registered) co_return std::unexpected(kStateUnavailable);
    previous.swap(**registered);
  }
  HotKeyFacility* facility = app.hotkeys;
  if (facility == nullptr) co_return std::unexpected(kRegistrationUnavailable);
  // The job is a named local: g++ 12 destroys a lambda with non-trivial captures twice when it is a
  // temporary inside the co_await expression (a use after free on every registration).
  auto job = [facility, previous = std::move(previous), wanted = std::move(*bindings)] {
    return apply_interview_shortcuts(*facility, previous, wanted);
  };
  auto applied = co_await run_blocking(app.runtime, std::move(job));
  if (!applied) co_return std::unexpected(kRegistrationUnavailable);
  {
    auto registered = state.registered.lock();
    if (!registered) {
      // Keys that no map remembers would stay grabbed and dead for the rest of the run.
      for (const auto& [key, action] : applied->registered) facility->unregister_hotkey(key);
      co_return std::unexpected(kStateUnavailable);
    }
    **registered = std::move(applied->registered);
  }
  co_return Json(applied->failed);
}

}  // namespace

void register_interview_shortcut_commands(CommandTable& table) {
  table.add_task("configure_interview_shortcuts", configure_interview_shortcuts);
}

}  // namespace norvu
