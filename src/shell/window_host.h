#pragma once
#include <string>
#include <string_view>

namespace norvu {

// The window operations the commands need; the GTK shell implements it, tests use a fake.
// Every call runs on the main thread.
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
};

}  // namespace norvu
