// Redirects: the limit, methods, credentials across hosts and the admission of every hop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http_fixture.h"

namespace norvu::testing {
namespace {

// A listener on 127.0.0.2, still this machine, that a faulty redirect admission would reach.
class Trap {
 public:
  // If binding or listening fails, port_ stays 0. The test asserts a non-zero port first, since a
  // trap that does not listen could not notice a visit.
  Trap() {
    // Non-blocking, so that reached() returns at once when nobody has connected.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // 0x7F000002 is 127.0.0.2. It lies in the loopback range but is not one of the two plain-http
    // hosts that are admitted.
    addr.sin_addr.s_addr = htonl(0x7F000002);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0) return;
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~Trap() { ::close(fd_); }
  int port() const { return port_; }
  // The kernel completes connections into the backlog without an accept, so a visit is still found
  // after the client has left. Each call takes one waiting connection off the queue.
  bool reached() const {
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c >= 0) ::close(c);
    return c >= 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class HttpRedirect : public StandinTest {
 protected:
  static Json redirect(int status, const std::string& location, int times = 1) {
    return {{"status", status}, {"headers", {{"Location", location}}}, {"times", times}};
  }
};

TEST_F(HttpRedirect, FollowsTenInARowAndRefusesTheEleventh) {
  // Requests one to ten get a 302 and the eleventh gets the 404. With a count of 11 below, the
  // eleventh request is redirected as well, and that redirect is one too many.
  script("GET /loop", redirect(302, "/loop", 10));
  auto result = app_.call("http_request", HttpCommands::request(1, "GET", url("/loop")));
  EXPECT_EQ(result, CommandResult(404)) << "ten redirects, then the stand-in's own 404";
  // Waits for the first body to end before the route is scripted again.
  app_.sink->finished(1);

  script("GET /loop", redirect(302, "/loop", 11));
  result = app_.call("http_request", HttpCommands::request(2, "GET", url("/loop")));
  EXPECT_EQ(result, CommandResult(std::unexpected("error following redirect for url (" + url("/loop") + ")")));
  EXPECT_TRUE(app_.sink->messages(2).empty());
}

TEST_F(HttpRedirect, CarriesAuthorizationOnlyToTheSameHost) {
  const std::string port = Standin::http_url().substr(Standin::http_url().rfind(':'));
  struct Case {
    std::string location;
    int status;  // /api/v1/me answers 401 without the bearer
    bool authorized;
  };
  for (const auto& c : std::vector<Case>{{"/api/v1/me", 200, true}, {"http://localhost" + port + "/api/v1/me", 401, false}}) {
    // Resets between the cases, so that the count of one request below belongs to the current
    // case.
    standin_.control("POST", "reset", Json::object(), app_.runtime());
    script("GET /go", redirect(307, c.location));
    auto result = app_.call("http_request",
                            HttpCommands::request(3, "GET", url("/go"), {{"Authorization", "Bearer nrv_test"}, {"X-Keep", "1"}}));
    EXPECT_EQ(result, CommandResult(c.status)) << c.location;
    app_.sink->finished(3);
    const auto seen = requests_to("/api/v1/me");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["headers"].contains("authorization"), c.authorized) << c.location;
    // X-Keep must arrive in both cases, which shows that the credential is dropped on its own and
    // not the headers as a whole.
    EXPECT_EQ(seen[0]["headers"].value("x-keep", ""), "1");
  }
}

// After a 303 the next request is a GET without the body, and the Content-Type that described the
// body goes with it. The 404 is the unscripted /after answering.
TEST_F(HttpRedirect, SeeOtherTurnsAPostIntoAPlainGet) {
  script("POST /form", redirect(303, "/after"));
  auto result = app_.call("http_request", HttpCommands::request(4, "POST", url("/form"), {{"Content-Type", "text/plain"}}, "data"));
  EXPECT_EQ(result, CommandResult(404));
  app_.sink->finished(4);
  const auto seen = requests_to("/after");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["method"], "GET");
  EXPECT_EQ(seen[0]["body"], "");
  EXPECT_FALSE(seen[0]["headers"].contains("content-type"));
}

TEST_F(HttpRedirect, EveryHopPassesTheSameAdmission) {
  Trap trap;
  ASSERT_NE(trap.port(), 0);
  const std::string refused = "http://127.0.0.2:" + std::to_string(trap.port()) + "/";
  // The second address begins like an admitted one, but "localhost" is its user part and the host
  // is 127.0.0.2. A check of the leading text alone would let it through.
  for (const auto& location : {refused, std::string("http://localhost@127.0.0.2:") + std::to_string(trap.port()) + "/"}) {
    script("GET /away", redirect(302, location));
    auto result = app_.call("http_request", HttpCommands::request(5, "GET", url("/away")));
    ASSERT_FALSE(result) << location;
    EXPECT_TRUE(result.error().starts_with("url not allowed: http://")) << result.error();
    EXPECT_TRUE(app_.sink->messages(5).empty());
    EXPECT_FALSE(app_.http().in_flight->contains(5));
  }
  // One look after both rounds is enough, because a connection from either would still be waiting
  // in the backlog.
  EXPECT_FALSE(trap.reached());
}

}  // namespace
}  // namespace norvu::testing
