#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace norvu {

// One secret of the Secret Service (GNOME Keyring, KWallet), found by these two attributes.
struct SecretAttributes {
  std::string_view service;
  std::string_view user;
};

// Errors read "Couldn't access platform secure storage: <detail>" when the service cannot be reached or
// its collection stays locked, else "Platform secure storage failure: <detail>". Each call blocks the
// calling thread for one round trip (longer while the keyring asks the user to unlock it).

// The stored secret, or nothing when no item has these attributes.
std::expected<std::optional<std::string>, std::string> lookup_secret(SecretAttributes attributes);

// Creates the item in the default collection or replaces its secret.
std::expected<void, std::string> store_secret(SecretAttributes attributes, std::string_view label,
                                              std::string_view secret);

// Removes the item; an absent item is no error.
std::expected<void, std::string> clear_secret(SecretAttributes attributes);

}  // namespace norvu
