#pragma once

namespace norvu {

struct AppServices;

// Body of the click-through poller thread: runs for the life of the process on a 50 ms cycle.
void click_through_poller(AppServices& app);

}  // namespace norvu
