/*
 * Implements the three updater commands: check, download and install. Each builds its Updater anew
 * from the current settings. A download leaves its verified package in the shared UpdateState
 * under an id, and the install command must name that id to get it. The download generation
 * decides which of several overlapping downloads may store its package, and prepared_update_lock
 * guards the stored pointer. A successful install starts the helper, asks the program to exit and
 * then gives no answer.
 */
#include "updater/updater_commands.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "platform/main_loop.h"
#include "updater/install_launch.h"
#include "updater/update_http_fetch.h"
#include "updater/updater.h"

namespace norvu {

namespace {

namespace asio = boost::asio;

std::expected<Updater, std::string> make_updater(const UpdateServices& s) {
  auto settings = read_updater_settings(s.app.context);
  if (!settings) return std::unexpected(settings.error());
  return Updater::make(*settings, s.app.context.identity.version, s.fetch, s.limits);
}

// Missing notes become an explicit null, so the "notes" field is present in every answer.
Json notes_json(const std::optional<std::string>& notes) { return notes ? Json(*notes) : Json(nullptr); }

}  // namespace

// The two callbacks hold `app` by reference, so it must outlive each copy of the returned
// services.
UpdateServices default_update_services(AppServices& app) {
  UpdateServices services{app, std::make_shared<HttpUpdateFetch>(app.state.http->client), {}, {}, {}};
  services.start_installer = [&app](const PreparedUpdate& prepared) -> std::expected<void, std::string> {
    auto target = running_install_target();
    if (!target) return std::unexpected(target.error());
    auto settings = read_updater_settings(app.context);
    // Unreadable settings do not stop the install: the mode falls back to "passive", the same
    // default read_updater_settings uses.
    return start_install_helper(*target, prepared.bytes, settings ? settings->install_mode : "passive");
  };
  services.end_program = [&app] { run_on_main([&app] { app.windows.request_exit(0); }); };
  return services;
}

// Leaves the stored package and the generation alone. `s` is taken by value so that it lives in
// the coroutine across its suspensions.
asio::awaitable<std::expected<Json, std::string>> check_for_update(UpdateServices s) {
  if (!ensure_update_key(s.app.context)) co_return std::unexpected(std::string(kUpdatesNotSetUp));
  auto updater = make_updater(s);
  if (!updater) co_return std::unexpected(updater.error());
  auto found = co_await updater->check();
  if (!found) co_return std::unexpected(found.error());
  if (!*found) co_return Json(nullptr);
  Json answer = Json::object();
  answer["version"] = (*found)->version;
  answer["notes"] = notes_json((*found)->notes);
  co_return answer;
}

asio::awaitable<std::expected<Json, std::string>> download_update(UpdateServices s) {
  if (!ensure_update_key(s.app.context)) co_return std::unexpected(std::string(kUpdatesNotSetUp));
  UpdateState& state = *s.app.state.update;
  // Taken before the first suspension, so a later call outdates this one at once. If download 1 is
  // still running when download 2 starts, 1 finds the counter at 2 and is refused, even if 2 fails
  // afterwards. A package stored earlier stays until another replaces it.
  const std::uint64_t generation = ++state.download_generation;

  auto updater = make_updater(s);
  if (!updater) co_return std::unexpected(updater.error());
  auto found = co_await updater->check();
  if (!found) co_return std::unexpected(found.error());
  // Unlike in check_for_update, having nothing newer is an error here, as there is no package to
  // give an id for.
  if (!*found) co_return std::unexpected(std::string(kAlreadyUpToDate));
  auto bytes = co_await updater->download(**found);
  if (!bytes) co_return std::unexpected(bytes.error());

  auto prepared = std::make_shared<PreparedUpdate>(
      PreparedUpdate{std::to_string(generation), std::move(**found), std::move(*bytes)});
  // Built from `prepared`, as the offer and the bytes have been moved into it, and before
  // `prepared` itself is moved into the state.
  Json answer = Json::object();
  answer["id"] = prepared->id;
  answer["version"] = prepared->update.version;
  answer["notes"] = notes_json(prepared->update.notes);

  // Held over both the generation test and the store, so an older download cannot pass the test
  // and then overwrite a newer package. Nothing may suspend while it is held: a std::mutex must be
  // unlocked by the thread that locked it.
  auto guard = state.prepared_update_lock.lock();
  if (!guard) co_return std::unexpected(guard.error());
  // Only the download started last may store its package; every call past the key test counts.
  if (state.download_generation.load() != generation) co_return std::unexpected(std::string(kDownloadReplaced));
  state.prepared_update = std::move(prepared);
  co_return answer;
}

asio::awaitable<std::expected<Json, std::string>> install_update(UpdateServices s, std::string download_id) {
  UpdateState& state = *s.app.state.update;
  // The shared pointer is copied under the lock and used after it, so the lock is not held during
  // verification, and a download that replaces the stored package cannot free these bytes.
  std::shared_ptr<const PreparedUpdate> prepared;
  {
    auto guard = state.prepared_update_lock.lock();
    if (!guard) co_return std::unexpected(guard.error());
    // The id ties the install to the package the caller was told about: asking for "3" when "4" is
    // stored fails instead of installing another version.
    if (!state.prepared_update || state.prepared_update->id != download_id)
      co_return std::unexpected(std::string(kDownloadUnavailable));
    prepared = state.prepared_update;
  }

  // The bytes are checked again right before they are handed on, as the installer will trust them.
  auto updater = make_updater(s);
  if (!updater) co_return std::unexpected(updater.error());
  if (auto verified = updater->verify(prepared->bytes, prepared->update); !verified)
    co_return std::unexpected(verified.error());
  // The exit comes only after a successful start; if the helper cannot start, the program keeps
  // running and the caller gets the error.
  if (auto started = s.start_installer(*prepared); !started) co_return std::unexpected(started.error());
  s.end_program();

  // No answer: the program is ending, and the page must not take a reply for a finished install.
  asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(24 * 365));
  boost::system::error_code ignored;
  // The error code is taken and ignored, so a cancelled wait ends the coroutine quietly instead of
  // throwing.
  co_await forever.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  co_return Json(nullptr);
}

void register_updater_commands(CommandTable& table) {
  table.add_task("check_for_update", [](Args, CallContext call) -> asio::awaitable<CommandResult> {
    co_return co_await check_for_update(default_update_services(*call.app));
  });
  table.add_task("download_update", [](Args, CallContext call) -> asio::awaitable<CommandResult> {
    co_return co_await download_update(default_update_services(*call.app));
  });
  table.add_task("install_update", [](Args args, CallContext call) -> asio::awaitable<CommandResult> {
    // A missing or unusable "downloadId" is answered with its own error before any update state is
    // touched.
    auto id = args.get<std::string>("downloadId");
    if (!id) co_return std::unexpected(id.error());
    co_return co_await install_update(default_update_services(*call.app), std::move(*id));
  });
}

}  // namespace norvu
