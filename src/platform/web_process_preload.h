#pragma once

namespace norvu {

// The library this program names first in its own list (cmake/LoadOrder.cmake), named first in WebKit's
// network and web processes too, through LD_PRELOAD: their start then spends as little time in the dynamic
// loader's symbol search as this program's (the page is asked for about 15 ms sooner). Made before any
// thread starts, and only where this process has that library loaded and the user set no LD_PRELOAD.
//
// WebKit starts both processes while the main page's view is made and loaded; after that, `end` leaves
// LD_PRELOAD empty, so that the programs this one starts later load nothing they did not ask for. It
// replaces the value in place, which threads reading the environment meanwhile may safely see either way.
class WebProcessPreload {
 public:
  WebProcessPreload();
  ~WebProcessPreload() { end(); }
  WebProcessPreload(const WebProcessPreload&) = delete;
  WebProcessPreload& operator=(const WebProcessPreload&) = delete;

  void end();

 private:
  bool set_ = false;
};

}  // namespace norvu
