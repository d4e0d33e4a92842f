/*
 * Answers page requests from the embedded files. answer_asset_request turns the request path into
 * a key, reads the body from the context's assets and picks the content type by the file's ending;
 * an unknown key or absent assets give a 404.
 */
#include "platform/asset_scheme.h"

#include "app_context/app_context.h"

namespace norvu {

std::string content_type_for(std::string_view path) {
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type types[] = {
      {".html", "text/html"},  {".css", "text/css"},         {".js", "text/javascript"}, {".ttf", "font/ttf"},
      {".woff2", "font/woff2"}, {".txt", "text/plain"},      {".png", "image/png"},      {".svg", "image/svg+xml"},
      {".json", "application/json"}, {".ico", "image/x-icon"},
  };
  // The comparison is case-sensitive and takes the whole ending, so "data.json" is not mistaken
  // for ".js".
  for (const auto& t : types)
    if (path.ends_with(t.ext)) return std::string(t.type);
  return "application/octet-stream";
}

AssetAnswer answer_asset_request(const AppContext& context, std::string_view path) {
  // "/app.js?v=2#top" becomes "/app.js"; with neither mark present, npos keeps the path whole.
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path == "/") path = "/index.html";
  auto body = context.assets ? context.assets->read(path) : std::nullopt;
  if (!body) return {404, "text/plain", "Not Found", ""};
  AssetAnswer answer{200, content_type_for(path), std::move(*body), ""};
  if (answer.content_type == "text/html") answer.csp = context.security.csp;
  return answer;
}

}  // namespace norvu
