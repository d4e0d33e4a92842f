/*
 * Turns window labels into X window ids by asking the window host on the main thread, and gathers
 * those that have one.
 */
#include "screen/app_windows.h"

#include "desktop/window_host.h"
#include "runtime/on_main.h"

namespace norvu {

WindowLookup window_lookup(WindowHost& windows) {
  // The host is held by reference, so it must outlive the returned lookup.
  return [&windows](std::string_view label) {
    return call_on_main([&] { return windows.exists(label) ? windows.native_window(label) : 0ul; });
  };
}

std::expected<std::vector<AppWindow>, std::string> collect_app_windows(const WindowLookup& lookup,
                                                                       std::span<const std::string_view> labels) {
  std::vector<AppWindow> out;
  for (std::string_view label : labels)
    if (const unsigned long id = lookup(label); id != 0) out.push_back(AppWindow{std::string(label), id});
  return out;
}

}  // namespace norvu
