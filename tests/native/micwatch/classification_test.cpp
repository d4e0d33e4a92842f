/*
 * Checks how an application using the microphone is recognised as a meeting app or a browser.
 * consent_app_id cuts a short id out of the entry's name, app_id_matches compares an id with a
 * pattern, and classify_call_app gives the resulting kind and display name, or nothing. The tables
 * go in that order, so a failure in an early one may explain failures in the last.
 */
#include <gtest/gtest.h>

#include "micwatch/call_apps.h"

namespace norvu {
namespace {

TEST(CallApps, AppIdIsThePackageOrTheLastPathPart) {
  struct Case {
    ConsentEntry entry;
    std::string id;
  };
  // The flag after the name marks a package, whose name is kept whole even with a # in it.
  // Otherwise the id is what follows the last #, slash or backslash, and a name ending in one
  // gives an empty id.
  const Case cases[] = {
      {{"C:#Program Files#Zoom#bin#Zoom.exe", false, true}, "Zoom.exe"},
      {{"C:#Tools#", false, true}, ""},
      {{"/usr/lib/slack/slack", false, true}, "slack"},
      {{"a\\b/c#d", false, true}, "d"},
      {{"zoom", false, true}, "zoom"},
      {{"MSTeams_8wekyb3d8bbwe", true, true}, "MSTeams_8wekyb3d8bbwe"},
      {{"odd#package", true, true}, "odd#package"},
  };
  for (const Case& c : cases) EXPECT_EQ(consent_app_id(c.entry), c.id) << c.entry.name;
}

TEST(CallApps, PatternsMatchExactlyOrAsAPrefixBeforeUnderscoreOrDot) {
  struct Case {
    std::string_view id, pattern;
    bool matches;
  };
  // A longer id matches if the pattern is followed by a dot or underscore: "zoom.us" fits "zoom",
  // but "zoomit.exe" does not, as an i follows. The .exe patterns match only the whole id, so
  // "chrome.exe_x" is refused.
  const Case cases[] = {
      {"zoom.exe", "zoom.exe", true},     {"zoom.us", "zoom", true},        {"msteams_8wekyb3d8bbwe", "msteams", true},
      {"zoomit.exe", "zoom", false},      {"zoomit.exe", "zoom.exe", false}, {"chrome.exe_x", "chrome.exe", false},
      {"chrome.exe.bak", "chrome.exe", false}, {"zoom", "zoom", true},      {"zoom-", "zoom", false},
      {"", "zoom", false},
  };
  for (const Case& c : cases) EXPECT_EQ(app_id_matches(c.id, c.pattern), c.matches) << c.id << " ~ " << c.pattern;
}

TEST(CallApps, ClassificationByTableOrder) {
  struct Case {
    ConsentEntry entry;
    std::optional<CallApp> app;
  };
  using K = CallAppKind;
  // Letter case is ignored in matching, but the result keeps the id as it was spelled. Take care
  // with bare names: "chrome" is a browser, yet "chrome.exe.bak" must stay unrecognised although a
  // dot follows "chrome".
  const Case cases[] = {
      {{"C:#Program Files#Zoom#bin#Zoom.exe", false, true}, CallApp{K::Meeting, "Zoom", "Zoom.exe"}},
      {{"MSTeams_8wekyb3d8bbwe", true, true}, CallApp{K::Meeting, "Teams", "MSTeams_8wekyb3d8bbwe"}},
      {{"zoom.us.app", true, true}, CallApp{K::Meeting, "Zoom", "zoom.us.app"}},
      {{"C:#x#zoomit.exe", false, true}, std::nullopt},
      {{"C:#x#chrome.exe", false, true}, CallApp{K::Browser, "Chrome", "chrome.exe"}},
      {{"C:#x#chrome.exe.bak", false, true}, std::nullopt},
      {{"C:#x#NORVU.EXE", false, true}, std::nullopt},
      {{"Microsoft.WindowsSoundRecorder_8wekyb3d8bbwe", true, true}, std::nullopt},
      {{"C:#x#", false, true}, std::nullopt},
      {{"91750D7E.Slack_8she8kybcnzg4", true, true}, CallApp{K::Meeting, "Slack huddle", "91750D7E.Slack_8she8kybcnzg4"}},
      // Linux binaries beside the Windows names, with the same display names.
      {{"zoom", false, true}, CallApp{K::Meeting, "Zoom", "zoom"}},
      {{"Discord", false, true}, CallApp{K::Meeting, "Discord", "Discord"}},
      {{"teams-for-linux", false, true}, CallApp{K::Meeting, "Teams", "teams-for-linux"}},
      {{"skypeforlinux", false, true}, CallApp{K::Meeting, "Skype", "skypeforlinux"}},
      {{"firefox-esr", false, true}, CallApp{K::Browser, "Firefox", "firefox-esr"}},
      {{"chrome", false, true}, CallApp{K::Browser, "Chrome", "chrome"}},
      {{"vivaldi-bin", false, true}, CallApp{K::Browser, "Vivaldi", "vivaldi-bin"}},
      {{"norvu", false, true}, std::nullopt},
      {{"parecord", false, true}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_call_app(c.entry), c.app) << c.entry.name;
}

}  // namespace
}  // namespace norvu
