#include "files/token_store.h"

#include "platform/secret_store.h"
#include "text/utf8.h"

namespace norvu {

namespace {

constexpr SecretAttributes kSignIn{kSignInService, kSignInUser};

}  // namespace

std::expected<std::optional<std::string>, std::string> read_saved_token() {
  auto secret = lookup_secret(kSignIn);
  if (!secret) return std::unexpected(std::string(kTokenReadFailure));
  if (!*secret || (*secret)->empty()) return std::optional<std::string>{};
  // Something other than us may have stored bytes that are not text; the page can only take text.
  if (!is_valid_utf8(**secret)) return std::unexpected(std::string(kTokenReadFailure));
  return secret;
}

std::expected<void, std::string> save_token(std::string_view token) {
  if (!token.starts_with("nrv_")) return std::unexpected("not a norvu token");
  return store_secret(kSignIn, "Norvu sign-in", token);
}

std::expected<void, std::string> clear_saved_token() { return clear_secret(kSignIn); }

}  // namespace norvu
