/*
 * Clears the reloaded window's listener records, or does nothing without a Desktop.
 */
#include "desktop/desktop.h"

#include "app_services.h"

namespace norvu {

void page_reloaded(AppServices& app, std::string_view window) {
  if (app.desktop) app.desktop->listeners.page_reset(window);
}

}  // namespace norvu
