#include "platform/web_process_preload.h"

#include <dlfcn.h>
#include <glib.h>
#include <link.h>

#include <cstdlib>
#include <string_view>

namespace norvu {

namespace {

// The path of the loaded LLVM library, or nothing.
std::string loaded_llvm() {
  std::string path;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        const std::size_t slash = name.rfind('/');
        if (!name.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with("libLLVM")) return 0;
        *static_cast<std::string*>(data) = name;
        return 1;
      },
      &path);
  return path;
}

}  // namespace

WebProcessPreload::WebProcessPreload() {
#ifdef NORVU_SEARCH_FIRST
  if (const char* set = std::getenv("LD_PRELOAD"); set != nullptr && *set != '\0') return;
  // Loaded here already (RTLD_NOLOAD opens nothing new), so it is installed and WebKit loads it anyway.
  void* loaded = dlopen(NORVU_SEARCH_FIRST, RTLD_LAZY | RTLD_NOLOAD);
  if (loaded == nullptr) return;
  dlclose(loaded);
  if (g_setenv("LD_PRELOAD", NORVU_SEARCH_FIRST, TRUE)) value_ = NORVU_SEARCH_FIRST;
#endif
}

void WebProcessPreload::add_gl_driver_libraries() {
  if (value_.empty()) return;
  const std::string llvm = loaded_llvm();
  if (llvm.empty()) return;
  value_ += ":" + llvm;
  g_setenv("LD_PRELOAD", value_.c_str(), TRUE);
}

void WebProcessPreload::end() {
  if (value_.empty()) return;
  value_.clear();
  g_setenv("LD_PRELOAD", "", TRUE);
}

}  // namespace norvu
