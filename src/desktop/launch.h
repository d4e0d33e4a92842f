#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvu {

struct AppServices;

struct LaunchArgs {
  bool background = false;        // "--background" anywhere, compared exactly
  std::vector<std::string> args;  // every argument after the program's path
};

LaunchArgs read_launch_args(const std::vector<std::string>& args);

// Deep links wait here until the main page listens for them: at launch, while it loads, or after its
// web process was replaced. Main thread only.
class DeepLinkInbox {
 public:
  // Sends "deep-link" now when main's page listens, else keeps the link.
  void arrive(AppServices& app, std::string url);
  // Main's page started listening: sends what was kept, in arrival order.
  void flush(AppServices& app);

 private:
  std::vector<std::string> held_;
};

// Brings "main" forward: unminimise, show, focus; nothing when it does not exist.
void show_main_window(AppServices& app);

// The arguments the program was started with that are links of its own scheme, in order.
std::vector<std::string> launch_deep_links(const AppServices& app, const std::vector<std::string>& args);

// Hands the launch links to the page once it listens; does not show main.
void emit_launch_deep_links(AppServices& app, const std::vector<std::string>& urls);

// Newly opened links as a JSON array of URL strings: each becomes a "deep-link", then main is shown.
// Anything else is dropped whole, without showing main.
void handle_new_deep_links(AppServices& app, std::string_view payload);

// A second start handed over its command line (the program's path first). A single argument that is a
// link of the program's scheme becomes a "deep-link"; main is shown in every case.
void on_second_instance(AppServices& app, const std::vector<std::string>& argv);

// Whether `url` is an absolute URL of one of the configured deep-link schemes; gives its serialized form.
std::optional<std::string> own_deep_link(const AppServices& app, std::string_view url);

}  // namespace norvu
