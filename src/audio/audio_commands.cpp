/*
 * Answers a sound check from the page: it reads the source's name, measures on the blocking pool
 * and returns the result as a JSON number. A bad argument or a failed measurement comes back as
 * the command's error text.
 */
#include "audio/audio_commands.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cmath>

#include "app_services.h"
#include "audio/soundcheck.h"
#include "bridge/dispatcher.h"
#include "platform/pulse_capture.h"

namespace norvu {

namespace {

asio::awaitable<CommandResult> soundcheck_audio(Args args, CallContext call) {
  auto text = args.get<std::string>("source");
  if (!text) co_return std::unexpected(text.error());
  auto source = parse_soundcheck_source(*text);
  if (!source) co_return std::unexpected(std::string("Unknown audio source"));

  Runtime& runtime = call.app->runtime;
  auto io = runtime.executor();
  // The measurement blocks for about half a second, so it runs on the blocking pool.
  auto peak = co_await asio::co_spawn(
      runtime.blocking(),
      [source = *source, io]() -> asio::awaitable<std::expected<float, std::string>> {
        // The backend belongs to this one measurement and is destroyed on the blocking pool when
        // it ends.
        auto backend = make_pulse_audio_backend();
        co_return soundcheck_task(*backend, source, io);
      },
      asio::use_awaitable);
  if (!peak) co_return std::unexpected(peak.error());
  // JSON cannot express NaN or infinity, so such a result is sent as null.
  if (!std::isfinite(*peak)) co_return Json(nullptr);
  co_return Json(static_cast<double>(*peak));
}

}  // namespace

void register_audio_commands(CommandTable& table) { table.add_task("soundcheck_audio", soundcheck_audio); }

}  // namespace norvu
