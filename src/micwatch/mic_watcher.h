#pragma once

namespace norvu {

struct AppServices;

// Body of the call-detection thread "norvu-micwatch": runs for the life of the process.
void mic_watcher_loop(AppServices& app);

}  // namespace norvu
