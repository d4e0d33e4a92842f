/*
 * Builds the HTTP state around a working client, or passes on the reason there is none, and shuts
 * the client down with the state.
 */
#include "http/http_state.h"

#include <cstdlib>

namespace norvu {

std::expected<std::unique_ptr<HttpState>, std::string> HttpState::create() {
  http::ClientOptions options{.user_agent = kUserAgent};
#ifdef NORVU_TEST_HOOKS
  // Test builds also trust the stand-in's throw-away certificate authority.
  if (const char* ca = std::getenv("NORVU_TEST_CA_FILE"); ca != nullptr && *ca != '\0') options.extra_ca_file = ca;
#endif
  auto client = http::Client::create(std::move(options));
  if (!client) return std::unexpected(client.error());
  auto state = std::make_unique<HttpState>();
  state->client = std::move(*client);
  return state;
}

HttpState::~HttpState() {
  // The client is shared, so dropping this pointer need not destroy it; the explicit call stops it
  // even while others hold it.
  if (client) client->shutdown();
}

}  // namespace norvu
