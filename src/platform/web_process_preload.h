#pragma once
#include <string>

namespace norvu {

// Libraries named first in WebKit's network and web processes through LD_PRELOAD, so that the dynamic
// loader's symbol search in them is short (see cmake/LoadOrder.cmake):
// - the library this program names first in its own list, set before any thread starts, only where this
//   process has it loaded and the user set no LD_PRELOAD;
// - for the web process alone, LLVM, where opening the display has shown that the system's GL driver loads
//   it (Mesa's drivers all do): the web process loads the same driver, and LLVM's own ~9,000 references to
//   itself, searched for through every library loaded before it, made that load about 25 ms long. Only
//   the standard library's inline templates that LLVM carries too then bind elsewhere: to LLVM's copy, for
//   every library alike, so each is still one copy in the process.
// - for the web process alone, the library given to `add_gl_driver_libraries` (platform/web_large_pages.h),
//   also where the first of these is not installed.
// WebKit starts both processes while the main page's view is made and loaded; after that, `end` leaves
// LD_PRELOAD empty, so that the programs this one starts later load nothing they did not ask for. Each
// change replaces the variable's value in place, which threads reading the environment meanwhile may
// safely see either way.
class WebProcessPreload {
 public:
  WebProcessPreload();
  ~WebProcessPreload() { end(); }
  WebProcessPreload(const WebProcessPreload&) = delete;
  WebProcessPreload& operator=(const WebProcessPreload&) = delete;

  // Adds LLVM when this process has loaded it, and `library` when given: once the display is open and the
  // network process started. Nothing where the user set LD_PRELOAD.
  void add_gl_driver_libraries(const std::string& library = {});
  void end();

 private:
  std::string value_;  // empty when this process did not set LD_PRELOAD
  bool user_set_ = false;
  bool library_added_ = false;
};

}  // namespace norvu
