// The shell's facility commands behind the permission tables: who may call what, and which addresses
// the opener hands to the desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app_context/app_context.h"
#include "desktop/facility_commands.h"
#include "desktop/join_links.h"
#include "desktop_fixture.h"

namespace norvu {
namespace {

using namespace testing_desktop;

// Drives commands through a DesktopHarness, naming the calling window each time, and reads back
// from its host and windows what got through. A call can fail at two gates: the window may not be
// permitted the command at all, which refused() recognises by the error's text, or the opener may
// turn down the address, which gives a different text. Calendar links are judged by a rule of
// their own, joinable_link, which also turns away names belonging to this machine. One test reads
// its links from a fixture file; the others keep their rows in the code.
bool refused(const CommandResult& r) { return !r && r.error().find("not allowed on window") != std::string::npos; }

// Runs 15 rows against four windows, each call on a fresh harness so that no listener or setting
// carries over. The windows of a pair share one column and must keep equal rights. Rows with false
// in both columns are commands that none of the four may call.
TEST(PermissionTables, WhoMayCallWhichFacilityCommand) {
  struct Case {
    std::string command;
    Json args;
    bool main_and_panel, interview_and_repo;
  };
  const Case cases[] = {
      {"plugin:opener|open_url", {{"url", "https://getnorvu.com"}}, true, false},
      {"plugin:autostart|enable", {}, true, false},
      {"plugin:autostart|disable", {}, true, false},
      {"plugin:autostart|is_enabled", {}, true, false},
      {"plugin:notification|notify", {{"title", "Meeting in 5 minutes"}}, true, false},
      {"plugin:notification|is_permission_granted", {}, true, false},
      {"plugin:notification|request_permission", {}, true, false},
      {"plugin:event|emit", {{"event", "panel-state"}}, true, true},
      {"plugin:event|emit_to", {{"target", "main"}, {"event", "panel-hello"}}, true, true},
      {"plugin:event|listen", {{"event", "deep-link"}}, true, true},
      {"plugin:event|unlisten", {{"event", "deep-link"}}, true, true},
      {"plugin:window|set_size", {}, false, false},
      {"plugin:window|show", {}, false, false},
      {"plugin:opener|open_path", {{"path", "/etc/passwd"}}, false, false},
      {"plugin:shell|execute", {}, false, false},
  };
  for (const auto& c : cases) {
    for (const char* window : {"main", "panel", "interview", "repo"}) {
      DesktopHarness h;
      const bool allowed = std::string_view(window) == "main" || std::string_view(window) == "panel"
                               ? c.main_and_panel
                               : c.interview_and_repo;
      // A row written with {} holds null, not an object, so it is turned into an empty argument
      // object before the call.
      const auto result = h.call(window, c.command, c.args.is_null() ? Json::object() : c.args);
      // refused() is true only for the permission error. A call that fails for another reason
      // counts as let through here, which is why an allowed one is also checked for success below.
      EXPECT_EQ(refused(result), !allowed) << window << " " << c.command << ": " << (result ? "ok" : result.error());
      if (allowed) {
        EXPECT_TRUE(result) << window << " " << c.command << ": " << result.error();
      }
    }
  }
  // The application's own commands are open to every window.
  DesktopHarness h;
  for (const char* window : {"main", "panel", "interview", "repo"}) EXPECT_TRUE(h.call(window, "panel_visible"));
}

TEST(Opener, AdmitsOnlyTheScopeOfTheCallingWindow) {
  DesktopHarness h;
  struct Case {
    std::string url;
    bool admitted;
  };
  const Case cases[] = {
      {"https://getnorvu.com/desktop/auth?state=x&platform=linux", true},
      {"HTTPS://meet.example.org/abc-defg", true},
      {"http://localhost:1420/", true},
      {"http://localhost/calendar", true},
      {"http://localhost", true},
      {"http://127.0.0.1:8080/x", true},
      {"mailto:someone@example.com?subject=Notes", true},
      {"settings:sound", true},
      // Meeting applications' own join links, as a calendar invitation gives them.
      {"zoommtg://zoom.us/join?action=join&confno=85512345678", true},
      {"zoomus://zoom.us/join?confno=85512345678", true},
      {"msteams:/l/meetup-join/19%3ameeting_x%40thread.v2/0", true},
      {"msteams-evil:/l/meetup-join/x", false},
      {"http://example.com/", false},
      {"http://localhost.example.com/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://localhost:80@example.com/", false},   // user info is not the host
      {"http://127.0.0.1:1@example.com:80/", false},
      {"tel:+15551234567", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"norvu://auth?token=x", false},
      {"smb://server/share", false},
      {"settings:privacy", false},
      {"https:// spaced.example.com", false},
      {"", false},
      {"//example.com/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(opener_admits(h.context().security, "main", c.url), c.admitted) << c.url;
    EXPECT_EQ(opener_admits(h.context().security, "panel", c.url), c.admitted) << c.url;
    EXPECT_FALSE(opener_admits(h.context().security, "interview", c.url)) << c.url;
    EXPECT_FALSE(opener_admits(h.context().security, "repo", c.url)) << c.url;
  }

  // Only admitted addresses ever reach the desktop's handler.
  for (const auto& c : cases) (void)h.call("main", "plugin:opener|open_url", {{"url", c.url}});
  std::vector<std::string> expected;
  for (const auto& c : cases)
    if (c.admitted) expected.push_back(c.url);
  ASSERT_EQ(h.host.opened.size(), expected.size());
  EXPECT_EQ(h.host.opened[1], "https://meet.example.org/abc-defg");
  auto answer = h.call("panel", "plugin:opener|open_url", {{"url", "tel:+15551234567"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Not allowed to open tel:+15551234567");
}

// The links of a calendar event, from the table the page's join button is tested with.
Json join_link_table() {
  // Falls back to the current directory when the variable is unset, as a std::string must not be
  // built from a null pointer. The parse runs without exceptions: a missing or broken file gives a
  // discarded value, so the caller has to check is_object() before reading from it.
  const char* source = std::getenv("NORVU_SOURCE_DIR");
  std::ifstream file(std::string(source ? source : ".") + "/tests/fixtures/meeting_links.json");
  return Json::parse(file, nullptr, false);
}

TEST(Opener, OpensACalendarLinkExactlyWhenThePageOffersAJoinButton) {
  const Json table = join_link_table();
  ASSERT_TRUE(table.is_object()) << "tests/fixtures/meeting_links.json";
  DesktopHarness h;
  for (const auto& link : table.at("joinable")) {
    const auto opened = h.call("main", "plugin:opener|open_url", {{"url", link}, {"calendarLink", true}});
    EXPECT_TRUE(opened) << link << ": " << (opened ? "" : opened.error());
  }
  for (const auto& link : table.at("refused")) {
    const auto opened = h.call("panel", "plugin:opener|open_url", {{"url", link}, {"calendarLink", true}});
    ASSERT_FALSE(opened) << link;
    EXPECT_EQ(opened.error(), "Not allowed to open " + link.get<std::string>());
  }
  // Each backslash-u and four hex digits in these rows is a lone UTF-16 surrogate, which reaches native code
  // as its three bytes.
  for (const auto& row : table.at("refusedWithEscapes")) {
    std::string link = row.get<std::string>();
    for (auto at = link.find("\\u"); at != std::string::npos; at = link.find("\\u", at)) {
      const auto unit = static_cast<unsigned>(std::stoul(link.substr(at + 2, 4), nullptr, 16));
      // Packs the 16-bit unit into the three-byte UTF-8 pattern as 4, 6 and 6 bits. For d800 the
      // top four bits 1101 give ed, the middle six 100000 give a0, and the last six, all zero,
      // give 80.
      const std::string bytes{static_cast<char>(0xe0 | (unit >> 12)), static_cast<char>(0x80 | ((unit >> 6) & 0x3f)),
                              static_cast<char>(0x80 | (unit & 0x3f))};
      // Six characters shrink to three bytes and the search resumes at the same position. The
      // first new byte is at least e0, never a backslash, so the loop moves on.
      link.replace(at, 6, bytes);
    }
    EXPECT_FALSE(joinable_link(h.context().security.join_links, link)) << row;
  }
  // Covers both loops above: each joinable link was opened once and no refused one was. The count
  // has to be taken before the calls below, which open further addresses.
  EXPECT_EQ(h.host.opened.size(), table.at("joinable").size());

  // The sign-in road and other callers keep the window's scope: this machine over plain HTTP opens.
  EXPECT_TRUE(h.call("main", "plugin:opener|open_url", {{"url", "http://127.0.0.1:8080/desktop/auth?state=x"}}));
  EXPECT_TRUE(h.call("main", "plugin:opener|open_url", {{"url", "http://localhost:631/"}, {"calendarLink", false}}));
  EXPECT_FALSE(h.call("main", "plugin:opener|open_url", {{"url", "https://zoom.us/j/1"}, {"calendarLink", "yes"}}));
}

// The hosts file names this machine by its loopback addresses, by the address beside the host name, or
// points a name at the local network: none of those names is a meeting service. A public address
// pinned there is.
TEST(Opener, RefusesTheNamesTheHostsFileGivesThisMachine) {
  DesktopHarness h;
  const auto& rule = h.context().security.join_links;
  // The text is handed to machine_names together with a host name, so the result does not depend
  // on the hosts file of the machine running the test.
  const std::string hosts =
      "127.0.0.1\tlocalhost\n"
      "127.0.1.1\tvm.example.org\tvm\n"
      "# 127.0.0.1 commented.example.org\n"
      "::1     localhost ip6-localhost ip6-loopback\n"
      "fe80::1%eth0 router.link.example\n"
      "192.168.1.20 nas.home.example  # the NAS\n"
      "0.0.0.0 ads.tracker.example\n"
      "198.51.100.9 box.corp.example box\n"
      "203.0.113.7 Pinned.Example.com\n";
  struct Case {
    std::string host_name, link;
    bool joinable;
  };
  const Case cases[] = {
      {"vm", "https://vm.example.org/room", false},
      {"vm", "https://VM.Example.org.:8443/room", false},
      {"vm", "https://nas.home.example/", false},
      {"vm", "https://router.link.example/", false},
      {"vm", "https://ads.tracker.example/", false},
      {"vm", "https://pinned.example.com/j/1", true},
      {"vm", "https://commented.example.org/", true},
      {"vm", "https://box.corp.example/", true},
      {"box", "https://box.corp.example/", false},
      {"laptop.corp.example", "https://laptop.corp.example:8443/", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(joinable_link(rule, c.link, machine_names(rule, hosts, c.host_name)), c.joinable)
        << c.host_name << " " << c.link;
}

TEST(Facilities, AutostartAndNotifications) {
  DesktopHarness h;
  EXPECT_EQ(h.call("main", "plugin:autostart|is_enabled"), Json(false));
  ASSERT_TRUE(h.call("main", "plugin:autostart|enable"));
  EXPECT_EQ(h.call("panel", "plugin:autostart|is_enabled"), Json(true));
  ASSERT_TRUE(h.call("main", "plugin:autostart|disable"));
  EXPECT_EQ(h.call("main", "plugin:autostart|is_enabled"), Json(false));

  ASSERT_TRUE(h.call("main", "plugin:notification|notify", {{"title", "Weekly sync"}, {"body", "starts in 5 minutes"}}));
  ASSERT_TRUE(h.call("main", "plugin:notification|notify", {{"title", "Only a title"}}));
  // A missing body is delivered as an empty string, while a missing title, tried next, fails the
  // call.
  EXPECT_EQ(h.host.notes, (std::vector<std::pair<std::string, std::string>>{{"Weekly sync", "starts in 5 minutes"},
                                                                            {"Only a title", ""}}));
  EXPECT_FALSE(h.call("main", "plugin:notification|notify", {{"body", "no title"}}));
  EXPECT_EQ(h.call("main", "plugin:notification|is_permission_granted"), Json(true));
  EXPECT_EQ(h.call("main", "plugin:notification|request_permission"), Json("granted"));
}

TEST(Facilities, NotificationClickReachesThePageThatShowedIt) {
  DesktopHarness h;
  notification_clicked(h.app(), "panel", "reminder:standup");
  notification_clicked(h.app(), "main", std::nullopt);
  // Main is brought forward for both clicks, even the one whose notification came from the panel,
  // and before the event goes out. Only the event's target follows the window that showed it.
  EXPECT_EQ(h.windows.log, (std::vector<std::string>{"bring_forward main", "emit notification-clicked",
                                                     "bring_forward main", "emit notification-clicked"}));
  ASSERT_EQ(h.emitted.size(), 2u);
  EXPECT_EQ(h.emitted[0].target, "panel");
  EXPECT_EQ(h.emitted[1].target, "main");
  EXPECT_EQ(h.payloads("notification-clicked"), (std::vector<Json>{{{"tag", "reminder:standup"}}, {{"tag", nullptr}}}));
}

}  // namespace
}  // namespace norvu
