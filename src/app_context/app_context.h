#pragma once
#include "text/json.h"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_context/embedded_file.h"

namespace norvu {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string package_authors;
  std::string package_description;
  std::string internal_name;
};

// One window of the window table; sizes are logical pixels of the content area.
struct WindowSpec {
  std::string label;
  std::string page;
  std::string title;
  double width = 0, height = 0, min_width = 0, min_height = 0;
  bool center = false, visible = false, decorations = true, transparent = false;
  bool always_on_top = false, skip_taskbar = false, shadow = true;
  std::optional<std::string> theme;
  std::optional<std::array<int, 4>> background;  // RGBA
  std::vector<std::string> effects;
};

// Which shell facility commands ("plugin:<facility>|<command>") each window may call.
struct PermissionGrant {
  std::vector<std::string> windows;
  std::vector<std::string> commands;
  std::vector<std::string> url_scope;  // patterns; "*" stands for any rest
};

// Which links from a calendar event may be opened: the page offers a join button by the same table.
struct JoinLinkRule {
  std::vector<std::string> schemes;      // lower case, without ":"
  std::vector<std::string> local_names;  // each with all its subdomains
  std::size_t host_labels_at_least = 2;  // fewer: a name of this machine or the local network
  std::string hosts_file;                // where the other names of this machine are read
  struct Range {
    std::uint32_t base = 0, mask = 0;
  };
  std::vector<Range> local_ranges;  // IPv4
};

struct SecurityPolicy {
  std::string csp;  // directives joined by "; ", script hashes merged in
  std::vector<PermissionGrant> grants;
  JoinLinkRule join_links;

  // The grant that lets `window` call `command`, or nullptr when the call is refused.
  const PermissionGrant* grant_for(std::string_view window, std::string_view command) const;
};

struct AppContext {
  Identity identity;
  std::vector<WindowSpec> windows;
  SecurityPolicy security;
  Json plugins;  // facility name -> settings
  const EmbeddedTable* assets = nullptr;
  std::optional<std::string> icon_png;  // default window icon; absent when it could not be loaded

  const WindowSpec* window(std::string_view label) const;
};

// Builds the whole built-in configuration from the embedded tables.
std::expected<AppContext, std::string> make_app_context(const EmbeddedTable& assets, const EmbeddedTable& config);

// Four decimal parts of 0 to 255 written without leading zeros ("127.0.0.1"), as one number.
std::optional<std::uint32_t> ipv4_address(std::string_view text);

// "*" in a pattern stands for any rest of the text; everything else matches exactly.
bool url_matches_scope(std::string_view url, std::string_view pattern);

}  // namespace norvu
