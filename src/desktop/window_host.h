#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace norvu {

// Physical pixels are the monitor's device pixels; logical pixels are physical pixels over the scale.
struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};
struct PhysicalPoint {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const PhysicalPoint&, const PhysicalPoint&) = default;
};

// A monitor's full bounds (not its work area) in the virtual screen, physical pixels.
struct MonitorInfo {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  double scale = 1.0;
};

// The window operations the commands need; the GTK shell implements it, tests use a fake.
// Every call runs on the main thread. The geometry operations have do-nothing defaults so that a fake
// needs only what its test uses; a failed query answers nothing.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual bool exists(std::string_view label) const = 0;
  virtual void show(std::string_view label) = 0;
  virtual void hide(std::string_view label) = 0;
  virtual bool is_visible(std::string_view label) const = 0;
  // Brings a window forward: unminimise, show, focus, each failure ignored.
  virtual void bring_forward(std::string_view label) = 0;
  // Ends the event loop and the process with `code`.
  virtual void request_exit(int code) = 0;
  // The X11 window id of a window (0 before it is realised or for an unknown label).
  virtual unsigned long native_window(std::string_view label) const = 0;

  virtual void focus(std::string_view) {}
  // Outer bounds include the window manager's frame.
  virtual std::optional<PhysicalSize> outer_size(std::string_view) const { return std::nullopt; }
  virtual std::optional<PhysicalPoint> outer_position(std::string_view) const { return std::nullopt; }
  virtual void set_size(std::string_view, PhysicalSize) {}
  virtual void set_logical_size(std::string_view, double /*width*/, double /*height*/) {}
  virtual void set_min_logical_size(std::string_view, double /*width*/, double /*height*/) {}
  virtual void set_position(std::string_view, PhysicalPoint) {}
  virtual void set_logical_position(std::string_view, double /*x*/, double /*y*/) {}
  virtual void set_resizable(std::string_view, bool) {}
  virtual void set_always_on_top(std::string_view, bool) {}
  // The monitor that holds most of the window.
  virtual std::optional<MonitorInfo> current_monitor(std::string_view) const { return std::nullopt; }
  virtual std::optional<MonitorInfo> primary_monitor(std::string_view) const { return std::nullopt; }
  // The translucent "frosted" background; false when it cannot be changed.
  virtual bool set_frosted(std::string_view, bool) { return false; }
  // Hands the window to the window manager's move under the primary button held on it (from the press
  // that began it); false, moving nothing, when no primary button is down on that window.
  virtual bool begin_move(std::string_view) { return false; }
  // Asks the window's page for a sign of life; `done(true)` when it answers within `timeout_ms`,
  // `done(false)` otherwise. `done` runs once, on the main thread.
  virtual void probe_page(std::string_view, int /*timeout_ms*/, std::function<void(bool)> done) { done(false); }
};

}  // namespace norvu
