/*
 * Turns one microphone entry into a named call application, or into nothing. The entry's name is
 * cut down to an app id and lower-cased, then looked up in three constant tables: ignored
 * applications, meeting applications and browsers. The tables mix Windows and Linux names, so each
 * row's flag and its pattern's ending decide whether a prefix may match or only the whole id. No
 * state is kept between calls.
 */
#include "micwatch/call_apps.h"

#include <array>

#include "micwatch/rule_state.h"

namespace norvu {

namespace {

// `pattern` is compared with a lower-cased id, so it must be lower case itself. `name` is the
// display name, which the user's ignored names are matched against; it stays empty in the ignored
// table, whose rows are never returned to a caller.
struct AppRow {
  std::string_view pattern;
  std::string_view name;
  // Linux binary names match only exactly, so that they never widen what the Windows patterns match.
  bool binary = false;
};

bool row_matches(const AppRow& row, std::string_view id) {
  return row.binary ? id == row.pattern : app_id_matches(id, row.pattern);
}

// Every pattern is lower case. Linux binary names stand beside the Windows patterns of the same application.
constexpr std::array<AppRow, 8> kBuiltinIgnoredApps = {{
    {"norvu.exe", ""},
    {"norvu", "", true},  // our own recording streams
    {"microsoft.windowssoundrecorder", ""},
    {"microsoft.windows.cortana", ""},
    {"microsoft.549981c3f5f10", ""},
    {"granola.exe", ""},
    {"wispr flow.exe", ""},
    {"superwhisper.exe", ""},
}};

// The array size must equal the number of rows: a spare row would have an empty pattern, which
// matches an id that starts with "_" or ".".
constexpr std::array<AppRow, 30> kMeetingApps = {{
    {"zoom.exe", "Zoom"},
    {"zoom", "Zoom"},
    {"ms-teams.exe", "Teams"},
    {"msteams", "Teams"},
    {"teams.exe", "Teams"},
    {"microsoftteams", "Teams"},
    {"teams", "Teams", true},
    {"teams-for-linux", "Teams", true},
    {"slack.exe", "Slack huddle"},
    {"91750d7e.slack", "Slack huddle"},
    {"slack", "Slack huddle", true},
    {"webex.exe", "Webex"},
    {"ciscocollabhost.exe", "Webex"},
    {"atmgr.exe", "Webex"},
    {"ciscocollabhost", "Webex", true},
    {"discord.exe", "Discord"},
    {"discord", "Discord", true},
    {"around.exe", "Around"},
    {"tuple.exe", "Tuple"},
    {"loom.exe", "Loom"},
    {"whatsapp.exe", "WhatsApp"},
    {"5319275a.whatsappdesktop", "WhatsApp"},
    {"whatsapp-for-linux", "WhatsApp", true},
    {"skype.exe", "Skype"},
    {"microsoft.skypeapp", "Skype"},
    {"skypeforlinux", "Skype", true},
    {"ringcentral.exe", "RingCentral"},
    {"ringcentral", "RingCentral", true},
    {"gotomeeting.exe", "GoTo Meeting"},
    {"g2mcomm.exe", "GoTo Meeting"},
}};

constexpr std::array<AppRow, 17> kBrowserApps = {{
    {"chrome.exe", "Chrome"},
    {"chrome", "Chrome", true},
    {"chromium", "Chrome", true},
    {"msedge.exe", "Edge"},
    {"msedge", "Edge", true},
    {"firefox.exe", "Firefox"},
    {"firefox", "Firefox", true},
    {"firefox-esr", "Firefox", true},
    {"firefox-bin", "Firefox", true},
    {"brave.exe", "Brave"},
    {"brave", "Brave", true},
    {"arc.exe", "Arc"},
    {"thebrowsercompany.arc", "Arc"},
    {"opera.exe", "Opera"},
    {"opera", "Opera", true},
    {"vivaldi.exe", "Vivaldi"},
    {"vivaldi-bin", "Vivaldi", true},
}};

// The pointer leads into a constant table, so it stays valid. Two rows can match one id:
// "zoom.exe" matches its own row and, as a prefix before ".", the row "zoom"; the first one wins.
template <class Rows>
const AppRow* first_match(const Rows& rows, std::string_view id) {
  for (const auto& row : rows)
    if (row_matches(row, id)) return &row;
  return nullptr;
}

}  // namespace

std::string consent_app_id(const ConsentEntry& entry) {
  if (entry.packaged) return entry.name;
  // "/usr/bin/firefox" gives "firefox"; a name without a separator is returned whole.
  const auto cut = entry.name.find_last_of("#\\/");
  return cut == std::string::npos ? entry.name : entry.name.substr(cut + 1);
}

bool app_id_matches(std::string_view id, std::string_view pattern) {
  if (id == pattern) return true;
  if (pattern.ends_with(".exe")) return false;  // an executable's name matches only exactly
  if (id.size() <= pattern.size() || !id.starts_with(pattern)) return false;
  // The next character must end the word: "msteams_x" matches "msteams", while "msteams2" does
  // not. The length check above guarantees that this index exists.
  const char next = id[pattern.size()];
  return next == '_' || next == '.';
}

std::optional<CallApp> classify_call_app(const ConsentEntry& entry) {
  // `exe` keeps its letter case for the caller and `id` serves matching only: "/usr/bin/Discord"
  // gives exe "Discord" and id "discord", which the binary row matches.
  const std::string exe = consent_app_id(entry);
  const std::string id = lower_case_name(exe);
  if (first_match(kBuiltinIgnoredApps, id)) return std::nullopt;
  if (const AppRow* row = first_match(kMeetingApps, id))
    return CallApp{CallAppKind::Meeting, std::string(row->name), exe};
  if (const AppRow* row = first_match(kBrowserApps, id))
    return CallApp{CallAppKind::Browser, std::string(row->name), exe};
  return std::nullopt;
}

}  // namespace norvu
