// Refusals of http_request and http_cancel, run inside an empty network namespace so that a faulty
// admission could not send a packet off this machine.
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "http_fixture.h"

namespace norvu::testing {
namespace {

// The variable is set by the command that the outer test builds, so it tells the inner run from an
// ordinary one.
bool inside_empty_namespace() { return !env_or_empty("NORVU_HTTP_OFFLINE").empty(); }

// Runs this same binary again under unshare, where -n gives a fresh network namespace and -r maps
// the user to root so that no privileges are needed. The first call to unshare only probes whether
// the system permits this.
TEST(HttpOffline, RefusalsRunInAnEmptyNetworkNamespace) {
  if (inside_empty_namespace()) GTEST_SKIP();
  if (std::system("unshare -rn true 2>/dev/null") != 0) GTEST_SKIP() << "user namespaces are not available";
  // readlink does not write a terminator. The zeroed array and the length of one less than its
  // size guarantee one.
  char exe[PATH_MAX] = {};
  ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  // The quotes keep the shell from expanding the '*'. The filter selects the inner suite alone, so
  // the child does not start itself again.
  const std::string command = std::string("NORVU_HTTP_OFFLINE=1 unshare -rn '") + exe + "' --gtest_filter='HttpOfflineInside.*'";
  // The test binary exits with non-zero when a test fails, so one status stands for the whole
  // inner suite.
  EXPECT_EQ(std::system(command.c_str()), 0) << "the refusal tests failed inside the namespace (see above)";
}

class HttpOfflineInside : public ::testing::Test {
 protected:
  void SetUp() override {
    // In an ordinary run these tests are skipped before they send a request on a machine with a
    // real network.
    if (!inside_empty_namespace()) GTEST_SKIP() << "runs inside the namespace only";
    ifaddrs* list = nullptr;
    ASSERT_EQ(::getifaddrs(&list), 0);
    // A fresh network namespace has just the loopback interface. Any other one stops the test
    // here, since a fatal failure in SetUp keeps the body from running.
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next)
      ASSERT_TRUE((a->ifa_flags & IFF_LOOPBACK) != 0) << "not an empty namespace: " << a->ifa_name;
    ::freeifaddrs(list);
  }
  // Folds both outcomes into one string. A success gets the prefix "answered ", so a request that
  // wrongly got through shows up as a mismatch with the expected error. A null channel leaves
  // "onEvent" out altogether.
  std::string http_request(Json request, Json channel = {{"__channel", 1}}) {
    Json args = {{"request", std::move(request)}};
    if (!channel.is_null()) args["onEvent"] = channel;
    auto r = app_.call("http_request", std::move(args));
    return r ? "answered " + r->dump() : r.error();
  }
  // Leaves "body" out, where HttpCommands::request sends null, so these tests also cover an absent
  // body.
  static Json request(std::string method, std::string url) {
    return {{"id", 1}, {"method", method}, {"url", url}, {"headers", Json::object()}, {"timeoutSecs", 5}};
  }
  HttpCommands app_;
};

TEST_F(HttpOfflineInside, RefusesUrlsOutsideTheAdmittedOnesBeforeAnythingElse) {
  for (const std::string url : {"HTTPS://example.com/", "http://10.0.0.5/", "http://[::1]/", "ftp://example.com/x",
                                "https:/", "http://localhost.example", "http://localhost@example.com",
                                "http://127.0.0.1.example/", "http://user@localhost/"}) {
    EXPECT_EQ(http_request(request("GET", url)), "url not allowed: " + url);
    // "GET " is an invalid method too, so two refusals are possible here and the expected text
    // fixes which one wins.
    EXPECT_EQ(http_request(request("GET ", url)), "url not allowed: " + url) << "the URL is judged first";
  }
  // A refused request must leave no trace: its id is not registered as running, and nothing was
  // sent to its channel.
  EXPECT_FALSE(app_.http().in_flight->contains(1));
  EXPECT_TRUE(app_.sink->messages(1).empty());
}

TEST_F(HttpOfflineInside, AdmitsHttpsAndThisMachineThenMeetsTheNetwork) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://localhost", "error sending request for url (http://localhost/)"},
      {"http://localhost:1420/x", "error sending request for url (http://localhost:1420/x)"},
      {"http://127.0.0.1:8080/", "error sending request for url (http://127.0.0.1:8080/)"},
      {"https://example.com/", "error sending request for url (https://example.com/)"},
      {"https://", "builder error"},
  };
  for (const auto& [url, text] : cases) EXPECT_EQ(http_request(request("GET", url)), text) << url;
}

TEST_F(HttpOfflineInside, RefusesMethodsThatAreNotTokens) {
  // A trailing space, an empty string, a parenthesis and a non-ASCII letter each break the token
  // rule. The URL is an admitted one, so the method check is reached.
  for (const std::string method : {"GET ", "", "G(T", "GÉT"})
    EXPECT_EQ(http_request(request(method, "http://127.0.0.1:9/")), "invalid HTTP method") << method;
}

TEST_F(HttpOfflineInside, NamesTheArgumentThatIsMissingOrIllTyped) {
  const std::string prefix = "invalid args `request` for command `http_request`: ";
  // Both helpers start from a valid request and change one key, so the error can only come from
  // that key.
  auto without = [](const char* key) {
    Json r = request("GET", "http://127.0.0.1:9/");
    r.erase(key);
    return r;
  };
  auto with = [](const char* key, Json value) {
    Json r = request("GET", "http://127.0.0.1:9/");
    r[key] = std::move(value);
    return r;
  };
  EXPECT_EQ(http_request(without("url")), prefix + "missing field `url`");
  EXPECT_EQ(http_request(without("timeoutSecs")), prefix + "missing field `timeoutSecs`");
  EXPECT_EQ(http_request(with("id", -1)), prefix + "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(http_request(with("id", "7")), prefix + "invalid type: string \"7\", expected u64");
  EXPECT_EQ(http_request(with("headers", Json::array())), prefix + "invalid type: sequence, expected a map");
  EXPECT_EQ(http_request(with("headers", {{"X-A", 1}})), prefix + "invalid type: integer `1`, expected a string");
  EXPECT_EQ(http_request(with("body", 5)), prefix + "invalid type: integer `5`, expected a string");
  // rfind with position 0 can match at the start alone, so this is a prefix test. The wording
  // after the prefix is left open.
  EXPECT_EQ(http_request(request("GET", "http://127.0.0.1:9/"), nullptr).rfind("invalid args `onEvent` for command `http_request`: ", 0), 0u);

  EXPECT_EQ(app_.call("http_cancel", {{"id", "x"}}),
            CommandResult(std::unexpected("invalid args `id` for command `http_cancel`: invalid type: string \"x\", expected u64")));
  auto missing = app_.call("http_cancel", Json::object());
  // Stops here on an unexpected success, because error() may not be read from a result that holds
  // a value.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("invalid args `id` for command `http_cancel`: ", 0), 0u);
}

}  // namespace
}  // namespace norvu::testing
