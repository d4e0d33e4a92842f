#pragma once
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "updater/manifest.h"
#include "updater/minisign.h"
#include "updater/update_fetch.h"
#include "updater/update_settings.h"

namespace norvu {

inline constexpr std::string_view kManifestFailed = "Could not fetch a valid release JSON from the remote";

// Bounds on the updater's requests, so that a stalled server or an endless answer cannot hold a check
// or an install for the rest of the session.
struct UpdateLimits {
  std::chrono::milliseconds manifest_total{std::chrono::seconds(30)};
  std::chrono::milliseconds package_total{std::chrono::minutes(30)};
  std::chrono::milliseconds stall{std::chrono::seconds(30)};
  std::size_t manifest_bytes = std::size_t{1} << 20;
  std::size_t package_bytes = std::size_t{512} << 20;
};

// Asks the update server about one running version: whether a newer one is published, and its
// package, verified against the configured key.
class Updater {
 public:
  static std::expected<Updater, std::string> make(const UpdaterSettings& settings, std::string_view running_version,
                                                  std::shared_ptr<UpdateFetch> fetch, UpdateLimits limits = {});

  // An offer only when its version ranks above the running one.
  boost::asio::awaitable<std::expected<std::optional<UpdateOffer>, std::string>> check() const;
  // The package bytes, their signature verified.
  boost::asio::awaitable<std::expected<std::string, std::string>> download(const UpdateOffer& offer) const;
  std::expected<void, std::string> verify(std::string_view bytes, const UpdateOffer& offer) const;

 private:
  UpdaterSettings settings_;
  SemVer running_;
  MinisignKey key_;
  std::shared_ptr<UpdateFetch> fetch_;
  UpdateLimits limits_;
};

// "404 Not Found"; "<n> <unknown status code>" for a number without a standard phrase.
std::string status_with_reason(int status);

}  // namespace norvu
