#pragma once
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvu {

class WindowHost;

// The X window id of the program's window with a label; 0 when there is none or it was never realised.
using WindowLookup = std::function<unsigned long(std::string_view label)>;

// Asks the window host on the main thread.
WindowLookup window_lookup(WindowHost& windows);

struct AppWindow {
  std::string label;
  unsigned long id = 0;  // X window id
};

inline constexpr std::string_view kProtectedLabels[] = {"panel", "interview", "repo"};
inline constexpr std::string_view kAllLabels[] = {"main", "panel", "interview", "repo"};

// The program's windows with these labels, in order. Labels without a window are skipped, and so are
// windows that were never realised: they have nothing on the screen to show or hide.
std::expected<std::vector<AppWindow>, std::string> collect_app_windows(const WindowLookup& lookup,
                                                                       std::span<const std::string_view> labels);

}  // namespace norvu
