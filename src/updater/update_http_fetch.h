#pragma once
#include <memory>

#include "http/http_client.h"
#include "updater/update_fetch.h"

namespace norvu {

// The updater's requests on the program's HTTP client, with a watch that ends a body that stops coming.
class HttpUpdateFetch : public UpdateFetch {
 public:
  explicit HttpUpdateFetch(std::shared_ptr<http::Client> client) : client_(std::move(client)) {}
  boost::asio::awaitable<std::expected<FetchResponse, std::string>> get(FetchRequest request) override;

 private:
  std::shared_ptr<http::Client> client_;
};

}  // namespace norvu
