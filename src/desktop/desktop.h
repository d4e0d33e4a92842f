#pragma once
#include <string_view>

#include "desktop/desktop_host.h"
#include "desktop/launch.h"
#include "desktop/page_listeners.h"

namespace norvu {

struct AppServices;

// The desktop side of the running program: its platform facilities and what the pages listen to.
struct Desktop {
  explicit Desktop(DesktopHost& host) : host(host) {}
  DesktopHost& host;
  PageListeners listeners;
  DeepLinkInbox deep_links;
};

// A window's page (re)loaded: it listens to nothing until its bridge says so again.
void page_reloaded(AppServices& app, std::string_view window);

}  // namespace norvu
