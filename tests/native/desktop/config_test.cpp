/*
 * Checks two desktop queries: the microphone answer drawn from three optional consent values, and
 * the app information drawn from the arguments and the environment. The second test changes
 * variables of the whole process, so it must not run beside other code that reads them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "desktop/config_commands.h"

namespace norvu::testing {
namespace {

// A missing third value does not stand in the way of "allowed", but a missing second one does. The
// match is exact: "allow" in lower case gives "unknown".
TEST(MicrophonePermission, DenyWinsAndAllowNeedsBothUserValues) {
  using V = std::optional<std::string>;
  const std::pair<MicrophoneConsent, std::string> cases[] = {
      {{V("Allow"), V("Allow"), V("Deny")}, "denied"},
      {{V("Allow"), V("Allow"), std::nullopt}, "allowed"},
      {{V("Allow"), V("Allow"), V("Allow")}, "allowed"},
      {{V("Allow"), std::nullopt, std::nullopt}, "unknown"},
      {{std::nullopt, std::nullopt, std::nullopt}, "unknown"},
      {{V("allow"), V("Allow"), std::nullopt}, "unknown"},
      {{std::nullopt, V("Deny"), std::nullopt}, "denied"},
  };
  for (const auto& [consent, answer] : cases) EXPECT_EQ(microphone_permission(consent), answer);
}

TEST(AppConfig, ReportsVersionServerDataAndHomeFolders) {
  // Copied into a string before HOME is changed, since the pointer from getenv may not survive
  // setenv. The copy is put back below.
  const std::string home = ::getenv("HOME") ? ::getenv("HOME") : "";
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  ::setenv("HOME", "/home/alex.rivera", 1);
  ::unsetenv("NORVU_SERVER_URL");
  const std::vector<std::string> names{"nas.home.example", "vm"};
  EXPECT_EQ(app_config_info("0.1.17", names), (Json{{"version", "0.1.17"},
                                                    {"serverUrl", nullptr},
                                                    {"dataDir", "/srv/data/Norvu"},
                                                    {"homeDir", "/home/alex.rivera"},
                                                    {"machineNames", names}}));
  ::setenv("HOME", home.c_str(), 1);

  // An empty value counts as unset, and spaces are reported as they stand. The byte 0xFF can't
  // occur in UTF-8, so that value is reported as null.
  const std::pair<const char*, Json> urls[] = {
      {"", nullptr}, {" http://127.0.0.1:8 ", " http://127.0.0.1:8 "}, {"http://x\xFF", nullptr}};
  for (const auto& [set, reported] : urls) {
    ::setenv("NORVU_SERVER_URL", set, 1);
    EXPECT_EQ(app_config_info("0.1.17")["serverUrl"], reported) << set;
  }
  ::unsetenv("NORVU_SERVER_URL");
}

}  // namespace
}  // namespace norvu::testing
