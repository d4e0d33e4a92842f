/*
 * Keeps the LD_PRELOAD list that this process sets for its child processes, in `value_`, and
 * writes it to the environment at each change. The constructor may start the list,
 * add_gl_driver_libraries extends it and `end` empties it. A value set by the user blocks the
 * first two, and as `value_` then stays empty, `end` leaves it alone too.
 */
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
        // Only the file name counts: "/usr/lib/libLLVM.so" is tested as "libLLVM.so". Returning 0
        // goes on to the next object, 1 ends the walk at the first match.
        if (!name.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with("libLLVM")) return 0;
        *static_cast<std::string*>(data) = name;
        return 1;
      },
      &path);
  return path;
}

}  // namespace

WebProcessPreload::WebProcessPreload() {
  if (const char* set = std::getenv("LD_PRELOAD"); set != nullptr && *set != '\0') {
    user_set_ = true;
    return;
  }
#ifdef NORVU_SEARCH_FIRST
  // Loaded here already (RTLD_NOLOAD opens nothing new), so it is installed and WebKit loads it anyway.
  void* loaded = dlopen(NORVU_SEARCH_FIRST, RTLD_LAZY | RTLD_NOLOAD);
  if (loaded == nullptr) return;
  dlclose(loaded);
  if (g_setenv("LD_PRELOAD", NORVU_SEARCH_FIRST, TRUE)) value_ = NORVU_SEARCH_FIRST;
#endif
}

void WebProcessPreload::add_gl_driver_libraries(const std::string& library) {
  if (user_set_) return;
  const std::size_t before = value_.size();
  // LLVM only follows a library already in the list, while the given library can also start it,
  // then without a colon in front.
  if (!value_.empty())
    if (const std::string llvm = loaded_llvm(); !llvm.empty()) value_ += ":" + llvm;
  if (!library.empty() && !library_added_) {
    library_added_ = true;
    value_ += (value_.empty() ? "" : ":") + library;
  }
  if (value_.size() != before) g_setenv("LD_PRELOAD", value_.c_str(), TRUE);
}

void WebProcessPreload::end() {
  // Makes a second call harmless, such as the destructor's after an explicit one.
  if (value_.empty()) return;
  value_.clear();
  g_setenv("LD_PRELOAD", "", TRUE);
}

}  // namespace norvu
