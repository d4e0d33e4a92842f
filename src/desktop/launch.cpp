/*
 * Gathers links from the command line, a JSON payload and later starts of the program, and passes
 * them to the page as "deep-link" events. They go through one function into the inbox, which emits
 * a link at once when main's page listens and otherwise holds it until flush. Reading the launch
 * arguments and emitting their links are separate steps, so the caller chooses when delivery
 * begins. Links handed over later also bring main forward; launch links leave the window as it is.
 */
#include "desktop/launch.h"

#include <algorithm>

#include "app_services.h"
#include "desktop/desktop.h"
#include "platform/url.h"
#include "text/json_input.h"

namespace norvu {

namespace {

constexpr std::string_view kMain = "main";

std::vector<std::string> deep_link_schemes(const AppContext& context) {
  const auto pointer = Json::json_pointer("/deep-link/desktop/schemes");
  if (!context.plugins.contains(pointer) || !context.plugins.at(pointer).is_array()) return {};
  std::vector<std::string> schemes;
  // Entries that are not strings are skipped, while a missing or non-array setting gives an empty
  // list, so that no argument counts as an own link.
  for (const auto& scheme : context.plugins.at(pointer))
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  return schemes;
}

// Without the desktop side (in tests of other parts) links go out at once.
void deliver_deep_link(AppServices& app, std::string url) {
  if (app.desktop) app.desktop->deep_links.arrive(app, std::move(url));
  else app.events.emit_all("deep-link", url);
}

}  // namespace

LaunchArgs read_launch_args(const std::vector<std::string>& args) {
  LaunchArgs launch;
  launch.args = args;
  launch.background = std::ranges::find(args, "--background") != args.end();
  return launch;
}

void DeepLinkInbox::arrive(AppServices& app, std::string url) {
  if (app.desktop->listeners.listening(kMain, "deep-link")) app.events.emit_all("deep-link", url);
  else held_.push_back(std::move(url));
}

void DeepLinkInbox::flush(AppServices& app) {
  // The exchange empties held_ before the first emit, so the loop walks a vector that a new
  // arrival cannot change.
  for (auto& url : std::exchange(held_, {})) app.events.emit_all("deep-link", url);
}

void show_main_window(AppServices& app) {
  if (app.windows.exists(kMain)) app.windows.bring_forward(kMain);
}

std::optional<std::string> own_deep_link(const AppServices& app, std::string_view text) {
  const auto url = parse_url(text);
  if (!url) return std::nullopt;
  const auto schemes = deep_link_schemes(app.context);
  if (std::ranges::find(schemes, url->scheme) == schemes.end()) return std::nullopt;
  return url->text;
}

std::vector<std::string> launch_deep_links(const AppServices& app, const std::vector<std::string>& args) {
  std::vector<std::string> links;
  for (const auto& arg : args)
    if (auto link = own_deep_link(app, arg)) links.push_back(std::move(*link));
  return links;
}

void emit_launch_deep_links(AppServices& app, const std::vector<std::string>& urls) {
  for (const auto& url : urls) deliver_deep_link(app, url);
}

void handle_new_deep_links(AppServices& app, std::string_view payload) {
  // Another process on the session bus sends this: read it as any outside JSON, depth bounded.
  const auto parsed = parse_outside_json(payload);
  if (!parsed || !parsed->is_array()) return;
  std::vector<std::string> urls;
  // Every element is checked before the first is delivered: a list of one good link and the number
  // 5 sends nothing.
  for (const auto& element : *parsed) {
    if (!element.is_string()) return;
    auto url = parse_url(element.get<std::string>());
    if (!url) return;
    urls.push_back(std::move(url->text));
  }
  for (auto& url : urls) deliver_deep_link(app, std::move(url));
  show_main_window(app);
}

void on_second_instance(AppServices& app, const std::vector<std::string>& argv) {
  // The program's path is argv[0], so a size of 2 means exactly one argument; a link next to
  // "--background" makes 3 and only shows main.
  if (argv.size() == 2) {
    if (auto link = own_deep_link(app, argv[1])) handle_new_deep_links(app, Json::array({*link}).dump());
  }
  show_main_window(app);
}

}  // namespace norvu
