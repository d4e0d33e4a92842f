#pragma once
#include <string>
#include <string_view>

namespace norvu {

struct AppContext;

// The scheme our pages are served under (not "norvu", which is the deep-link scheme).
inline constexpr std::string_view kAssetScheme = "norvu-app";
inline constexpr std::string_view kAssetOrigin = "norvu-app://localhost";

struct AssetAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
  std::string csp;  // set on HTML answers only
};

// Answers one request for an embedded file; the query and fragment are not part of the key.
AssetAnswer answer_asset_request(const AppContext& context, std::string_view path);

std::string content_type_for(std::string_view path);

}  // namespace norvu
