/*
 * Launches applications through GIO with a launch context that undoes the program's own changes to
 * its environment. Both entry points build a fresh context from the startup snapshot, make the GIO
 * call and let `answer` turn its result and error into the returned value.
 */
#include "platform/user_launch.h"

#include <memory>

#include "platform/user_environment.h"

namespace norvu {

namespace {

struct ContextUnref {
  void operator()(GAppLaunchContext* context) const { g_object_unref(context); }
};
using UniqueContext = std::unique_ptr<GAppLaunchContext, ContextUnref>;

// The context starts from the current environment, so only the program's own variables need
// correcting: set back where the user had a value, removed where there was none.
UniqueContext user_context() {
  UniqueContext context(g_app_launch_context_new());
  for (const auto& [name, value] : UserEnvironment::at_start().own_variables()) {
    if (value) g_app_launch_context_setenv(context.get(), name.c_str(), value->c_str());
    else g_app_launch_context_unsetenv(context.get(), name.c_str());
  }
  return context;
}

// Takes ownership of `error` and frees it on both paths; its message is copied first. `otherwise`
// is the text for a failure that came without an error.
std::expected<void, std::string> answer(bool launched, GError* error, const char* otherwise) {
  if (launched) {
    if (error) g_error_free(error);
    return {};
  }
  std::string text = error ? error->message : otherwise;
  if (error) g_error_free(error);
  return std::unexpected(text);
}

}  // namespace

std::expected<void, std::string> open_with_user_environment(const std::string& uri) {
  GError* error = nullptr;
  // The temporary context lives until the end of this statement, so it outlasts the call that uses
  // it.
  const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), user_context().get(), &error);
  return answer(launched, error, "no application handles it");
}

std::expected<void, std::string> start_with_user_environment(GAppInfo* app) {
  GError* error = nullptr;
  const bool launched = g_app_info_launch(app, nullptr, user_context().get(), &error);
  return answer(launched, error, "the application could not be started");
}

}  // namespace norvu
