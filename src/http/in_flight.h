#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace norvu::http {
class Exchange;
}

namespace norvu {

// The requests of http_request that may still be cancelled, by the page's id. One map for all windows,
// shared by the command, its streaming task and http_cancel. The lock is held for one change at a time
// and never while an exchange is cancelled.
class InFlight {
 public:
  // Registers `exchange` under `id`; answers the exchange it displaced, which the caller cancels.
  std::shared_ptr<http::Exchange> insert(std::uint64_t id, std::shared_ptr<http::Exchange> exchange);
  // Removes the entry of `id` and answers it (nothing when there was none).
  std::shared_ptr<http::Exchange> take(std::uint64_t id);
  // Removes the entry of `id` only while it still belongs to `owner`: a request that ends never takes
  // away the entry of a later request that reused its id.
  void remove_own(std::uint64_t id, const http::Exchange* owner);
  bool contains(std::uint64_t id) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, std::shared_ptr<http::Exchange>> entries_;
};

}  // namespace norvu
