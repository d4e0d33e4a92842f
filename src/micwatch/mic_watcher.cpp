#include "micwatch/mic_watcher.h"

namespace norvu {

void mic_watcher_loop(AppServices&) {}

}  // namespace norvu
