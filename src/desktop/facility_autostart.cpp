/*
 * Switches start at log-in on or off and reports its state, passing each call on to the
 * DesktopHost.
 */
#include "app_services.h"
#include "bridge/dispatcher.h"
#include "desktop/desktop.h"
#include "desktop/facility_commands.h"

namespace norvu {

void register_autostart_facility(CommandTable& facilities) {
  // One loop registers both switches. The handler must capture the flag by value, since it runs
  // long after the loop variable is gone.
  for (const bool enable : {true, false}) {
    facilities.add_main(enable ? "plugin:autostart|enable" : "plugin:autostart|disable",
                        [enable](const Args&, CallContext& call) -> CommandResult {
                          if (call.app->desktop == nullptr) return std::unexpected(kUnavailable);
                          if (auto done = call.app->desktop->host.set_autostart(enable); !done)
                            return std::unexpected(done.error());
                          return nullptr;
                        });
  }
  facilities.add_main("plugin:autostart|is_enabled", [](const Args&, CallContext& call) -> CommandResult {
    // Without a desktop the answer is a plain false, not the error the switches give; the null
    // test must stay first because the right side follows the pointer.
    return call.app->desktop != nullptr && call.app->desktop->host.autostart_enabled();
  });
}

}  // namespace norvu
