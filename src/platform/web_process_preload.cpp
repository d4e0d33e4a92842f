#include "platform/web_process_preload.h"

#include <dlfcn.h>
#include <glib.h>

#include <cstdlib>

namespace norvu {

WebProcessPreload::WebProcessPreload() {
#ifdef NORVU_SEARCH_FIRST
  if (const char* set = std::getenv("LD_PRELOAD"); set != nullptr && *set != '\0') return;
  // Loaded here already (RTLD_NOLOAD opens nothing new), so it is installed and WebKit loads it anyway.
  void* loaded = dlopen(NORVU_SEARCH_FIRST, RTLD_LAZY | RTLD_NOLOAD);
  if (loaded == nullptr) return;
  dlclose(loaded);
  set_ = g_setenv("LD_PRELOAD", NORVU_SEARCH_FIRST, TRUE) != FALSE;
#endif
}

void WebProcessPreload::end() {
  if (!set_) return;
  set_ = false;
  g_setenv("LD_PRELOAD", "", TRUE);
}

}  // namespace norvu
