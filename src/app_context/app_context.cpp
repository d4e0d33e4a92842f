/*
 * Turns the embedded configuration into one AppContext, or into an error text that says which part
 * failed. make_app_context first parses five JSON files, then copies their fields into typed
 * structs; a missing or mistyped field throws, and its single try block turns that into an error.
 * The other public functions answer questions on finished data: which window has a label, which
 * grant covers a command, whether a URL fits a pattern. The lookups return pointers into the
 * context's own vectors, so they hold only while those vectors stay unchanged.
 */
#include "app_context/app_context.h"

#include <algorithm>

namespace norvu {
namespace {

// Parses with exceptions switched off, so bad syntax gives a discarded value instead of a throw.
// make_app_context calls this outside its try block and relies on that.
std::expected<Json, std::string> config_json(const EmbeddedTable& config, std::string_view key) {
  auto text = config.read(key);
  if (!text) return std::unexpected("missing built-in configuration " + std::string(key));
  Json value = Json::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::unexpected("unreadable built-in configuration " + std::string(key));
  return value;
}

// "a.b.c.d/n" as its first address and mask; none when it is not one.
std::optional<JoinLinkRule::Range> ipv4_range(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto address = ipv4_address(text.substr(0, slash));
  const std::string bits(text.substr(slash + 1));
  // At least one and at most two digits get past this check, so stoi below cannot throw.
  if (!address || bits.empty() || bits.size() > 2 || bits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int n = std::stoi(bits);
  if (n > 32) return std::nullopt;
  // A prefix of 0 is handled apart because shifting a 32-bit value by 32 is undefined. For "/8"
  // the shift is 24 and the mask 0xFF000000.
  const std::uint32_t mask = n == 0 ? 0 : ~std::uint32_t{0} << (32 - n);
  return JoinLinkRule::Range{*address & mask, mask};
}

// Missing or mistyped fields throw to the caller's try block; a string that is not a valid range
// comes back as an error.
std::expected<JoinLinkRule, std::string> join_link_rule(const Json& j) {
  JoinLinkRule rule;
  rule.schemes = j.at("schemes").get<std::vector<std::string>>();
  rule.local_names = j.at("localNames").get<std::vector<std::string>>();
  rule.host_labels_at_least = j.at("hostLabelsAtLeast").get<std::size_t>();
  rule.hosts_file = j.at("hostsFile").get<std::string>();
  for (const auto& text : j.at("localRanges")) {
    const auto range = ipv4_range(text.get<std::string>());
    if (!range) return std::unexpected("unreadable address range " + text.get<std::string>());
    rule.local_ranges.push_back(*range);
  }
  return rule;
}

WindowSpec window_from(const Json& j) {
  WindowSpec w;
  w.label = j.at("label");
  w.page = j.at("page");
  w.title = j.at("title");
  w.width = j.at("width");
  w.height = j.at("height");
  w.min_width = j.at("minWidth");
  w.min_height = j.at("minHeight");
  w.center = j.at("center");
  w.visible = j.at("visible");
  w.decorations = j.at("decorations");
  w.transparent = j.at("transparent");
  w.always_on_top = j.at("alwaysOnTop");
  w.skip_taskbar = j.at("skipTaskbar");
  w.shadow = j.at("shadow");
  // Both keys must be present, but a null there leaves the optional empty.
  if (j.at("theme").is_string()) w.theme = j.at("theme").get<std::string>();
  if (j.at("backgroundColor").is_array()) w.background = j.at("backgroundColor").get<std::array<int, 4>>();
  w.effects = j.at("effects").get<std::vector<std::string>>();
  return w;
}

}  // namespace

std::optional<std::uint32_t> ipv4_address(std::string_view text) {
  std::uint32_t value = 0;
  int parts = 0;
  while (true) {
    const auto dot = text.find('.');
    // When no dot is left, find gives npos and substr takes the whole rest as the last part. A
    // trailing dot leaves an empty part, which is refused.
    const auto part = text.substr(0, dot);
    const bool leading_zero = part.size() > 1 && part.front() == '0';
    if (part.empty() || part.size() > 3 || leading_zero ||
        part.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    const int number = std::stoi(std::string(part));
    if (number > 255 || ++parts > 4) return std::nullopt;
    value = value << 8 | static_cast<std::uint32_t>(number);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (parts != 4) return std::nullopt;
  return value;
}

bool url_matches_scope(std::string_view url, std::string_view pattern) {
  const auto star = pattern.find('*');
  if (star == std::string_view::npos) return url == pattern;
  // The star is a wildcard only as the last character; a pattern with text after its first star
  // matches no URL.
  return url.starts_with(pattern.substr(0, star)) && star + 1 == pattern.size();
}

// Window and command must appear in the same grant. The first such grant wins, so its url_scope is
// the one the caller sees even if a later grant also fits.
const PermissionGrant* SecurityPolicy::grant_for(std::string_view window, std::string_view command) const {
  for (const auto& grant : grants) {
    const bool window_ok = std::ranges::find(grant.windows, window) != grant.windows.end();
    const bool command_ok = std::ranges::find(grant.commands, command) != grant.commands.end();
    if (window_ok && command_ok) return &grant;
  }
  return nullptr;
}

const WindowSpec* AppContext::window(std::string_view label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

std::expected<AppContext, std::string> make_app_context(const EmbeddedTable& assets, const EmbeddedTable& config) {
  auto identity = config_json(config, "/identity.json");
  auto windows = config_json(config, "/windows.json");
  auto security = config_json(config, "/security.json");
  auto plugins = config_json(config, "/plugins.json");
  auto join_links = config_json(config, "/meeting_links.json");
  // All five results are dereferenced below, so none may hold an error past this point. When
  // several failed, the first in this order is reported.
  for (const auto* part : {&identity, &windows, &security, &plugins, &join_links})
    if (!*part) return std::unexpected(part->error());

  AppContext context;
  try {
    const Json& id = *identity;
    // The values fill Identity by position, so this order must follow the order of its members;
    // swapped strings would still compile.
    context.identity = {id.at("productName"), id.at("version"),       id.at("identifier"),
                        id.at("packageName"), id.at("packageAuthors"), id.at("packageDescription"),
                        id.at("internalName")};
    for (const auto& w : *windows) context.windows.push_back(window_from(w));

    std::string csp;
    // The hashes are appended to the end of the joined text, so they land in whichever directive
    // is last in the array: "a" and "b" with the hash "h" give "a; b h".
    for (const auto& directive : security->at("csp")) {
      if (!csp.empty()) csp += "; ";
      csp += directive.get<std::string>();
    }
    // The shell's own inline scripts are admitted by hash in the default source list.
    for (const auto& hash : security->at("scriptHashes")) csp += " " + hash.get<std::string>();
    context.security.csp = csp;
    for (const auto& [name, grant] : security->at("permissions").items()) {
      PermissionGrant g;
      g.windows = grant.at("windows").get<std::vector<std::string>>();
      g.commands = grant.at("commands").get<std::vector<std::string>>();
      // A grant without this key keeps an empty list.
      if (grant.contains("urlScope")) g.url_scope = grant.at("urlScope").get<std::vector<std::string>>();
      context.security.grants.push_back(std::move(g));
    }
    context.plugins = *plugins;
    auto rule = join_link_rule(*join_links);
    if (!rule) return std::unexpected("building the application context failed: " + rule.error());
    context.security.join_links = std::move(*rule);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string("building the application context failed: ") + e.what());
  }
  // Only the address is kept, so the table must outlive the context.
  context.assets = &assets;
  context.icon_png = config.read("/icons/128x128@2x.png");
  return context;
}

}  // namespace norvu
