/*
 * Remembers what a fixed set of variables held before the program changed them, and rebuilds an
 * environment with those values put back. The snapshot covers only the listed names; the others
 * are read from the live environment when entries are asked for, so later changes to them do show.
 */
#include "platform/user_environment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace norvu {

namespace {

// Every variable the program changes in its own environment (gtk_app.cpp, web_acceleration.cpp,
// web_garbage_collection.cpp, web_process_preload.cpp, web_large_pages.cpp): a new one belongs here too.
const std::vector<std::string>& own_names() {
  static const std::vector<std::string> names = {"GDK_BACKEND", "JSC_useGenerationalGC", "LD_PRELOAD",
                                                 "NORVU_LARGE_PAGES_SWITCH", "WEBKIT_SKIA_ENABLE_CPU_RENDERING",
                                                 "WEBKIT_DISABLE_COMPOSITING_MODE"};
  return names;
}

}  // namespace

const UserEnvironment& UserEnvironment::at_start() {
  // Initialized once, so a first call made after the program has changed a listed variable would
  // record the program's value as the user's.
  static const UserEnvironment environment = of(own_names());
  return environment;
}

UserEnvironment UserEnvironment::of(const std::vector<std::string>& names) {
  UserEnvironment environment;
  for (const std::string& name : names) {
    const char* value = std::getenv(name.c_str());
    // Unset and empty are kept apart: an empty value comes back from `entries` as "NAME=", an
    // unset one not at all.
    environment.own_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  return environment;
}

std::vector<std::string> UserEnvironment::entries() const {
  std::vector<std::string> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    // The whole name is compared, so a variable that merely begins like a listed one passes
    // through.
    const bool own = std::ranges::any_of(own_, [&](const Variable& v) { return v.first == name; });
    if (!own) out.emplace_back(text);
  }
  for (const auto& [name, value] : own_)
    if (value) out.push_back(name + "=" + *value);
  return out;
}

}  // namespace norvu
