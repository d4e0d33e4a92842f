#pragma once
#include <expected>
#include <string>

namespace norvu {

struct AppContext;

// The "updater" plugin settings, with the test build's replacements applied.
struct UpdaterSettings {
  std::string endpoint;  // the manifest's address
  std::string pubkey;    // Base64 of a minisign public key file
  std::string install_mode;
};

// True when the settings carry a public key that is a string and not blank.
bool ensure_update_key(const AppContext& context);

// Fails with a technical text when the endpoint is unusable; the key is only read here, not checked.
std::expected<UpdaterSettings, std::string> read_updater_settings(const AppContext& context);

// Removes Unicode white space from both ends of a UTF-8 text.
std::string trim_unicode_space(std::string_view text);

}  // namespace norvu
