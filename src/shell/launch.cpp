/*
 * Sorts command-line arguments into a background flag and deep links. When a second start hands
 * over its arguments, the main window is raised first, then each link is broadcast as an event.
 */
#include "shell/launch.h"

#include "app_services.h"

namespace norvu {

namespace {
bool is_deep_link(const std::string& arg) { return arg.starts_with("norvu://") || arg.starts_with("norvu:"); }
}  // namespace

LaunchArgs read_launch_args(const std::vector<std::string>& args) {
  LaunchArgs launch;
  // Unknown arguments are ignored; links keep their order and repeats.
  for (const auto& arg : args) {
    if (arg == "--background") launch.background = true;
    else if (is_deep_link(arg)) launch.links.push_back(arg);
  }
  return launch;
}

void handle_second_instance(AppServices& app, const std::vector<std::string>& args) {
  app.windows.bring_forward("main");
  for (const auto& arg : args)
    if (is_deep_link(arg)) app.events.emit_all("deep-link", arg);
}

void handle_launch_links(AppServices&, const std::vector<std::string>&) {}

}  // namespace norvu
