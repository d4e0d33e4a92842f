#pragma once
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "text/json.h"
#include "updater/update_state.h"
#include "updater/updater.h"

namespace norvu {

class CommandTable;
struct AppServices;
class UpdateFetch;

inline constexpr std::string_view kUpdatesNotSetUp = "Updates aren't set up in this build.";
inline constexpr std::string_view kAlreadyUpToDate = "norvu is already up to date.";
inline constexpr std::string_view kDownloadReplaced = "A newer update download replaced this attempt. Try again.";
inline constexpr std::string_view kDownloadUnavailable = "update_download_unavailable";

// What the update commands reach: the program's settings and state, the network, and how an install
// hands over (start the helper, end the program); tests replace the last two.
struct UpdateServices {
  AppServices& app;
  std::shared_ptr<UpdateFetch> fetch;
  // Starts the installer on verified bytes; the program ends after it succeeds.
  std::function<std::expected<void, std::string>(const PreparedUpdate&)> start_installer;
  std::function<void()> end_program;
  UpdateLimits limits;
};

UpdateServices default_update_services(AppServices& app);

boost::asio::awaitable<std::expected<Json, std::string>> check_for_update(UpdateServices services);
boost::asio::awaitable<std::expected<Json, std::string>> download_update(UpdateServices services);
// Does not return when the installer has started: the program ends.
boost::asio::awaitable<std::expected<Json, std::string>> install_update(UpdateServices services,
                                                                        std::string download_id);

// check_for_update, download_update, install_update.
void register_updater_commands(CommandTable& table);

}  // namespace norvu
