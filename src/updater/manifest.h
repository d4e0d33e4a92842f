#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "updater/semver.h"

namespace norvu {

// The platform entry this build looks for in a manifest's "platforms".
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";

// What a manifest offers for this platform.
struct UpdateOffer {
  std::string version;  // as written in the manifest
  SemVer parsed;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // the minisign signature file, Base64-encoded
};

// Reads an update manifest: version, optional notes and pub_date, and the package either under
// platforms.<platform> or as url and signature at the top level.
std::expected<UpdateOffer, std::string> parse_manifest(std::string_view body,
                                                       std::string_view platform = kUpdatePlatform);

}  // namespace norvu
