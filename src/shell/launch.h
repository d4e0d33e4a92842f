#pragma once
#include <string>
#include <vector>

namespace norvu {

struct AppServices;

struct LaunchArgs {
  bool background = false;         // "--background", compared exactly
  std::vector<std::string> links;  // "norvu://…" arguments
};

LaunchArgs read_launch_args(const std::vector<std::string>& args);

// A second start handed its arguments over: bring main forward and pass its links on.
void handle_second_instance(AppServices& app, const std::vector<std::string>& args);

// The links the program was started with, sent to the page once it can hear them.
void handle_launch_links(AppServices& app, const std::vector<std::string>& links);

}  // namespace norvu
