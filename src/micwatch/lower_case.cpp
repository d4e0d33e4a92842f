/*
 * Lower-cases text through GLib, or byte by byte when it is not valid UTF-8.
 */
#include "micwatch/lower_case.h"

#include <glib.h>

#include <memory>

namespace norvu {

std::string lower_case(std::string_view text) {
  // g_utf8_strdown needs valid UTF-8. Validation also refuses embedded NUL bytes, which would cut
  // short the C string read back below.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    std::string lowered(text);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
  }
  std::unique_ptr<gchar, decltype(&g_free)> lowered(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())),
                                                     g_free);
  return lowered ? std::string(lowered.get()) : std::string();
}

}  // namespace norvu
