#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace norvu {

// The user's sign-in token lives in the desktop's secret store, under these attributes (the service is the
// application identifier), never in the data folder or the page's storage.
inline constexpr std::string_view kSignInService = "com.getnorvu.norvu";
inline constexpr std::string_view kSignInUser = "app-token";

inline constexpr std::string_view kTokenReadFailure = "Could not read the saved sign-in from secure storage.";

// The saved token; nothing when none is saved or the saved one is empty; kTokenReadFailure when the store
// cannot be read. Blocks the calling thread; safe from any thread.
std::expected<std::optional<std::string>, std::string> read_saved_token();

// Saves a token that begins with "nrv_" exactly as given ("not a norvu token" otherwise, nothing touched).
std::expected<void, std::string> save_token(std::string_view token);

// Removes the saved token; removing none is no error.
std::expected<void, std::string> clear_saved_token();

}  // namespace norvu
