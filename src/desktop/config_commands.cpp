/*
 * Answers the page's questions about its surroundings and lets it end the program. The two free
 * functions turn plain inputs into answers, while the registered handlers gather those inputs from
 * the app context and the system at each call.
 */
#include "desktop/config_commands.h"

#include <cstdlib>

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "desktop/join_links.h"
#include "files/file_paths.h"
#include "text/utf8.h"

namespace norvu {

Json app_config_info(std::string_view version, std::span<const std::string> machine_names) {
  Json server_url = nullptr;
  // The pointer test must come first: getenv answers null for an unset variable, and the tests
  // after it read the text.
  if (const char* value = std::getenv("NORVU_SERVER_URL"); value && *value && is_valid_utf8(value))
    server_url = value;
  auto dir = data_directory();
  auto home = home_directory();
  return {{"version", version},
          {"serverUrl", server_url},
          {"dataDir", dir ? dir->string() : std::string()},
          {"homeDir", home ? home->string() : std::string()},
          {"machineNames", std::vector<std::string>(machine_names.begin(), machine_names.end())}};
}

std::string microphone_permission(const MicrophoneConsent& consent) {
  const auto says = [](const std::optional<std::string>& value, std::string_view word) {
    return value && *value == word;
  };
  // Refusals are judged before consents, so one "Deny" outweighs the rest: "Allow", "Allow" and a
  // device-wide "Deny" give "denied". Words must match exactly, and an absent value matches
  // neither word.
  if (says(consent.user_apps, "Deny") || says(consent.desktop_apps, "Deny") || says(consent.device, "Deny"))
    return "denied";
  if (says(consent.user_apps, "Allow") && says(consent.desktop_apps, "Allow")) return "allowed";
  return "unknown";
}

namespace {

// Linux keeps no per-application microphone consent; every value is absent.
MicrophoneConsent read_microphone_consent() { return {}; }

}  // namespace

void register_config_commands(CommandTable& table) {
  // The names are gathered anew at each call, so an edited hosts file shows in the next answer.
  // The span views a temporary vector that lives until app_config_info returns, which is long
  // enough because the record holds its own copies.
  table.add_main("app_config", [](const Args&, CallContext& call) -> CommandResult {
    // The names the hosts file gives this machine: the page cannot read that file, and judges join links by them.
    return app_config_info(call.app->context.identity.version,
                           distinct_machine_names(call.app->context.security.join_links));
  });

  table.add_main("quit_app", [](const Args&, CallContext& call) -> CommandResult {
    call.app->windows.request_exit(0);
    return nullptr;
  });

  table.add_main("microphone_permission", [](const Args&, CallContext&) -> CommandResult {
    // With every value absent, neither test can match and the page gets "unknown".
    return microphone_permission(read_microphone_consent());
  });
}

}  // namespace norvu
