/*
 * Opens addresses outside the program once they pass the calling window's URL scope and, for
 * calendar links, the join-link rule. The scope is matched against a rebuilt form of the parsed
 * URL, not the text the page sent.
 */
#include "app_services.h"
#include "bridge/dispatcher.h"
#include "desktop/desktop.h"
#include "desktop/facility_commands.h"
#include "desktop/join_links.h"
#include "platform/url.h"

namespace norvu {

namespace {

// Used both to register the command and to look up its grant; the two must stay the same or no
// grant would be found.
constexpr std::string_view kOpenUrl = "plugin:opener|open_url";

// The URL as the scope sees it: user info left out, an empty web path written "/".
std::string scope_form(const UrlParts& url) {
  std::string form = url.scheme + ":";
  std::string path = url.path;
  if (url.has_authority) {
    form += "//" + url.host;
    if (url.port >= 0) form += ":" + std::to_string(url.port);
    if (path.empty() && (url.scheme == "http" || url.scheme == "https")) path = "/";
  }
  form += path;
  if (!url.query.empty()) form += "?" + url.query;
  if (!url.fragment.empty()) form += "#" + url.fragment;
  return form;
}

}  // namespace

bool opener_admits(const SecurityPolicy& policy, std::string_view window, std::string_view text) {
  // Refusal is the default: no grant, an address that does not parse, or a scope without a
  // matching pattern all answer false.
  const PermissionGrant* grant = policy.grant_for(window, kOpenUrl);
  if (grant == nullptr) return false;
  const auto url = parse_url(text);
  if (!url) return false;
  const std::string form = scope_form(*url);
  for (const auto& pattern : grant->url_scope)
    if (url_matches_scope(form, pattern)) return true;
  return false;
}

void register_opener_facility(CommandTable& facilities) {
  facilities.add_main(std::string(kOpenUrl), [](const Args& args, CallContext& call) -> CommandResult {
    auto url = args.get<std::string>("url");
    if (!url) return std::unexpected(url.error());
    auto calendar_link = args.optional<bool>("calendarLink");
    if (!calendar_link) return std::unexpected(calendar_link.error());
    const auto& security = call.app->context.security;
    // The calendarLink flag can only narrow what is admitted, since the scope must hold either
    // way. The hosts file is read only when the flag is set and the scope has already passed.
    if (!opener_admits(security, call.window, *url) ||
        (calendar_link->value_or(false) &&
         !joinable_link(security.join_links, *url, current_machine_names(security.join_links))))
      return std::unexpected("Not allowed to open " + *url);
    if (call.app->desktop == nullptr) return std::unexpected(kUnavailable);
    // The parse has a value here because opener_admits returned true only after parsing the same
    // string; moving this above that check would break the dereference.
    if (auto opened = call.app->desktop->host.open_uri(parse_url(*url)->text); !opened)
      return std::unexpected("Couldn't open " + *url + ": " + opened.error());
    return nullptr;
  });
}

}  // namespace norvu
