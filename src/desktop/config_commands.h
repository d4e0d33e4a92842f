#pragma once
#include "text/json.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace norvu {

class CommandTable;

// app_config, quit_app, microphone_permission.
void register_config_commands(CommandTable& table);

// app_config's record: the version, NORVU_SERVER_URL as set (null when unset, empty or not UTF-8), the
// data folder and the user's home folder (each "" when it cannot be found; the page shows paths under the
// home folder from "~"), and the names that lead to this machine or its network ("machineNames").
Json app_config_info(std::string_view version, std::span<const std::string> machine_names = {});

// The user's microphone choices: for the user's apps, for desktop programs, and device-wide.
struct MicrophoneConsent {
  std::optional<std::string> user_apps, desktop_apps, device;
};

// "denied" when any place says "Deny", "allowed" when the user's apps and desktop programs both say
// "Allow", else "unknown". The device-wide value can only deny.
std::string microphone_permission(const MicrophoneConsent& consent);

}  // namespace norvu
