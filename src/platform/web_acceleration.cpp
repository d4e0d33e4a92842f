#include "platform/web_acceleration.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/gtk_app.h"

namespace norvu {

namespace {

enum class Acceleration { WebKitDefault, Off, Never, OnDemand, Always };

bool software_gl_only() {
  if (const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
      forced != nullptr && *forced != '\0' && std::string_view(forced) != "0")
    return true;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    if (entry.path().filename().string().starts_with("renderD")) return false;
  return true;
}

Acceleration decide() {
#ifdef NORVU_TEST_HOOKS
  if (const char* value = std::getenv("NORVU_TEST_WEB_ACCELERATION"); value != nullptr) {
    const std::string_view name(value);
    if (name == "off") return Acceleration::Off;
    if (name == "never") return Acceleration::Never;
    if (name == "on-demand") return Acceleration::OnDemand;
    if (name == "always") return Acceleration::Always;
  }
#endif
  // "Never" rather than compositing switched off for the whole process: with compositing off, WebKit
  // paints a see-through window (the panel, the interview window) over its earlier frames.
  return software_gl_only() ? Acceleration::Never : Acceleration::WebKitDefault;
}

// Decided once, on the first call (choose_web_acceleration, before any thread): the display does not
// change under a running program.
Acceleration chosen() {
  static const Acceleration acceleration = decide();
  return acceleration;
}

}  // namespace

void choose_web_acceleration() {
  // These switches are read by the UI process and inherited by the web process; a value the user set is
  // kept. The policy setting alone still has each process set up GL; compositing off leaves it out.
  if (chosen() == Acceleration::Off) g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  // On software GL the pages' raster work gains nothing from GL either: drawn on the CPU, the web process
  // keeps no GL textures for it (measured: about 80 MiB less with all four windows shown, 15 MiB idle).
  // Unlike the two switches that take the UI process off GL (the shared-memory renderer, GDK_GL), this
  // one leaves see-through windows clean.
  if (chosen() == Acceleration::Never) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

void apply_web_acceleration(WebKitSettings* settings) {
  switch (chosen()) {
    case Acceleration::WebKitDefault: return;
    case Acceleration::Off:
    case Acceleration::Never:
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      return;
    case Acceleration::OnDemand:
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND);
      return;
    case Acceleration::Always:
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
      return;
  }
}

}  // namespace norvu
