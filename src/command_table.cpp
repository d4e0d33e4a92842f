/*
 * Fills the program's two command tables by passing one empty CommandTable through the modules'
 * register functions in turn. The handlers shown here keep no services of their own: they reach
 * them through the CallContext at call time, so a table can be built before any desktop is
 * attached. Page commands and desktop facilities stay in separate tables because facilities are
 * open only to the windows that hold a grant.
 */
#include "command_table.h"

#include "audio/audio_commands.h"
#include "capture/capture_commands.h"
#include "desktop/config_commands.h"
#include "desktop/event_facility.h"
#include "desktop/facility_commands.h"
#include "desktop/facility_listen.h"
#include "desktop/tray_commands.h"
#include "desktop/web_memory_commands.h"
#include "desktop/window_commands.h"
#include "files/cache_commands.h"
#include "files/file_commands.h"
#include "files/token_commands.h"
#include "http/http_commands.h"
#include "interview_clickthrough/click_through_commands.h"
#include "interview_runner/interview_runner_commands.h"
#include "interview_shortcuts/interview_shortcut_commands.h"
#include "micwatch/micwatch_commands.h"
#include "screen/screen_commands.h"
#include "updater/updater_commands.h"

namespace norvu {

CommandTable make_command_table() {
  CommandTable table;
  register_file_commands(table);
  register_token_commands(table);
  register_window_commands(table);
  register_config_commands(table);
  register_micwatch_commands(table);
  register_tray_commands(table);
  register_capture_commands(table);
  register_audio_commands(table);
  register_http_commands(table);
  register_screen_commands(table);
  register_click_through_commands(table);
  register_interview_shortcut_commands(table);
  register_interview_runner_commands(table);
  register_updater_commands(table);
  register_web_memory_commands(table);
  return table;
}

CommandTable make_facility_table() {
  CommandTable table;
  register_event_facility(table);
  // Shares the "plugin:event|" prefix with the registration above, but adds listen and unlisten
  // where that one adds emit and emit_to.
  register_listen_facility(table);
  register_opener_facility(table);
  register_autostart_facility(table);
  register_notification_facility(table);
  register_cache_facility(table);
  return table;
}

}  // namespace norvu
