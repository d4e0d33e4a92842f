#pragma once
// A window host for suites that need the program's services but no windows: every window exists and
// is visible, and nothing happens to any of them.
#include <string_view>

#include "desktop/window_host.h"

namespace norvu::testing {

class QuietWindows : public WindowHost {
 public:
  bool exists(std::string_view) const override { return true; }
  void show(std::string_view) override {}
  void hide(std::string_view) override {}
  bool is_visible(std::string_view) const override { return true; }
  void bring_forward(std::string_view) override {}
  void request_exit(int) override {}
  unsigned long native_window(std::string_view) const override { return 0; }
};

}  // namespace norvu::testing
