#include <gtest/gtest.h>

#include <atomic>

#include "harness.h"
#include "http/http_client.h"
#include "http/http_state.h"
#include "standin.h"
#include "stt/speech_token.h"

namespace norvu {
namespace {

using namespace testing;

class SpeechTokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin = Standin::from_env();
    if (!standin) GTEST_SKIP() << "needs the stand-in (scripts/services/with-services --standin)";
    standin->reset();
    client = http::Client::create({.user_agent = HttpState::kUserAgent, .extra_ca_file = standin->ca_file}).value();
  }

  // Each call builds a separate source with its own cache, so a test that needs caching must keep
  // the returned pointer and pass it again.
  std::shared_ptr<SpeechTokenSource> source(const std::string& server_url, const std::string& sign_in = "nrv_test",
                                            TokenTiming timing = {}) {
    auto config = std::make_shared<const SessionConfig>(SessionConfig{server_url, sign_in, {}, "en", {}});
    return std::make_shared<SpeechTokenSource>(client, config, std::move(timing));
  }

  // Blocks the test thread until the coroutine finishes on the runtime, so calls made through it
  // never overlap.
  std::expected<std::string, SpeechTokenError> request(std::shared_ptr<SpeechTokenSource> s) {
    return run(runtime, request_speech_token(std::move(s)));
  }

  std::optional<Standin> standin;
  std::shared_ptr<http::Client> client;
  Runtime runtime;
};

TEST_F(SpeechTokenTest, TwoCallersShareOneRequestAndTheCachedToken) {
  // The extra slashes must not survive: the path expected below begins with a single one.
  auto s = source(standin->https + "///");
  auto a = boost::asio::co_spawn(runtime.executor(), request_speech_token(s), boost::asio::use_future);
  // Started before the first result is awaited, so both callers can be under way at once; they may
  // either share the running request or find its token cached.
  auto b = boost::asio::co_spawn(runtime.executor(), request_speech_token(s), boost::asio::use_future);
  const auto first = a.get();
  const auto second = b.get();
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*first, *second);
  EXPECT_TRUE(first->starts_with("stt_"));

  const Json seen = standin->requests("stt.token");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["method"], "POST");
  EXPECT_EQ(seen[0]["path"], "/api/v1/stt/token");
  EXPECT_EQ(seen[0]["headers"]["authorization"], "Bearer nrv_test");
  EXPECT_EQ(seen[0]["headers"]["user-agent"], "Norvu-Linux/0.1.0");
}

TEST_F(SpeechTokenTest, ServerAnswersBecomeErrors) {
  struct Case {
    Json answer;
    std::optional<std::string> text;  // nothing: Unauthorized
  };
  // A 401 counts as unauthorized whatever its body says, and a 204 reads like an empty body. The
  // columns follow from the text: {"token":7} is 11 characters long and {"expiresIn":5} is 15, and
  // both errors point at the closing brace.
  const std::vector<Case> cases = {
      {{{"status", 401}, {"body", {{"token", "looks fine"}}}}, std::nullopt},
      {{{"status", 503}}, "norvu's speech service isn't set up yet. Try again later."},
      {{{"status", 500}}, "norvu's speech service answered 500. Try again in a minute."},
      {{{"status", 502}}, "norvu's speech service answered 502. Try again in a minute."},
      {{{"status", 200}, {"body", ""}}, "EOF while parsing a value at line 1 column 0"},
      {{{"status", 204}}, "EOF while parsing a value at line 1 column 0"},
      {{{"status", 200}, {"body", "{\"token\":7}"}}, "invalid type: integer `7`, expected a string at line 1 column 11"},
      {{{"status", 200}, {"body", "{\"expiresIn\":5}"}}, "missing field `token` at line 1 column 15"},
  };
  for (const auto& c : cases) {
    standin->script("stt.token", c.answer);
    // A new source for each case, so no token from an earlier one can hide the scripted answer.
    auto token = request(source(standin->https));
    ASSERT_FALSE(token.has_value()) << c.answer.dump();
    if (!c.text) {
      EXPECT_TRUE(token.error().is_unauthorized()) << c.answer.dump();
    } else {
      EXPECT_FALSE(token.error().is_unauthorized());
      EXPECT_EQ(token.error().message, *c.text) << c.answer.dump();
    }
  }

  // Dropped every time: the client may retry once on a fresh connection.
  standin->script("stt.token", {{"drop", true}, {"persist", true}});
  auto dropped = request(source(standin->https));
  ASSERT_FALSE(dropped.has_value());
  EXPECT_TRUE(dropped.error().message.starts_with("Couldn't reach norvu's speech service (")) << dropped.error().message;
  EXPECT_TRUE(dropped.error().message.ends_with(").")) << dropped.error().message;
}

TEST_F(SpeechTokenTest, FailureKeepsTheCachedTokenAndAsksAgainNextTime) {
  standin->config({{"speechTokenLifetime", 0}});  // outdated as soon as it arrives
  auto s = source(standin->https);
  ASSERT_TRUE(request(s).has_value());
  standin->script("stt.token", {{"status", 500}});
  EXPECT_FALSE(request(s).has_value());
  EXPECT_TRUE(request(s).has_value());
  // One success, one failure and one more success, each with its own request: the failure neither
  // blocks the next call nor is remembered.
  EXPECT_EQ(standin->requests("stt.token").size(), 3u);
}

TEST_F(SpeechTokenTest, SignInGoesOnlyToAdmittedServers) {
  // With a user name the URL would still reach the stand-in, were it sent.
  const std::string with_user = "http://someone@" + standin->http.substr(std::string("http://").size());
  // Refused in turn: an address without scheme or host, plain http to another machine, and a URL
  // that carries a user name.
  for (const std::string& url : {std::string(), std::string("http://speech.example"), with_user}) {
    auto token = request(source(url));
    ASSERT_FALSE(token.has_value()) << url;
    EXPECT_EQ(token.error().message,
              "Couldn't reach norvu's speech service (url not allowed: " + url + "/api/v1/stt/token).");
  }
  // A sign-in token that would end the header early is never put on the wire.
  auto broken = request(source(standin->https, "nrv_a\r\nX-Evil: 1"));
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().message.starts_with("Couldn't reach norvu's speech service (")) << broken.error().message;
  // Checked before the plain http request below, which does arrive and would be counted.
  EXPECT_TRUE(standin->requests("stt.token").empty());
  // Plain http to this machine is admitted.
  EXPECT_TRUE(request(source(standin->http)).has_value());
}

TEST_F(SpeechTokenTest, CachedTokenIsReusedOnlyWithMoreThanTheMarginLeft) {
  // The source reads this clock on the runtime's threads while the test moves it, hence the
  // atomic; shared ownership keeps it alive for as long as the callback exists.
  auto now = std::make_shared<std::atomic<SteadyClock::time_point>>(SteadyClock::now());
  TokenTiming timing;
  timing.now = [now] { return now->load(); };
  const auto start = now->load();
  auto s = source(standin->https, "nrv_test", timing);
  const auto first = request(s);
  ASSERT_TRUE(first.has_value());

  // The clock stands still during the request, so a token with a 600 s lifetime expires exactly
  // 600 s after start. One nanosecond before 540 s leaves just over the 60 s margin, and the
  // cached token is returned.
  now->store(start + std::chrono::seconds(540) - std::chrono::nanoseconds(1));  // 60 s and a little more left
  EXPECT_EQ(request(s).value_or(""), *first);
  EXPECT_EQ(standin->requests("stt.token").size(), 1u);

  // The margin itself is no longer enough: with exactly 60 s left a new token is fetched.
  now->store(start + std::chrono::seconds(540));  // exactly 60 s left
  const auto second = request(s);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, *first);
  EXPECT_EQ(standin->requests("stt.token").size(), 2u);
}

TEST_F(SpeechTokenTest, HugeLifetimeIsHeldAtTheClocksEnd) {
  // The lifetime is the largest 64-bit number of seconds, far more than the steady clock can
  // represent. If the sum wrapped around, the token would look expired and the second call would
  // ask again.
  standin->script("stt.token", {{"status", 200}, {"body", R"({"token":"forever","expiresIn":18446744073709551615})"}});
  auto s = source(standin->https);
  EXPECT_EQ(request(s).value_or(""), "forever");
  EXPECT_EQ(request(s).value_or(""), "forever");
  EXPECT_EQ(standin->requests("stt.token").size(), 1u);
  // One second of room is left and five are wanted, so the result stops at the clock's maximum.
  EXPECT_EQ(token_expiry(SteadyClock::time_point::max() - std::chrono::seconds(1), 5), SteadyClock::time_point::max());
}

TEST_F(SpeechTokenTest, RefresherAsksOnceTheTokenIsNearlyTooOldAndStopsOnTheStopSignal) {
  // Scaled: a 1 s token, reused while more than 300 ms remain, refresher waking 450 ms before expiry.
  standin->config({{"speechTokenLifetime", 1}});
  TokenTiming timing;
  timing.reuse_margin = std::chrono::milliseconds(300);
  timing.refresh_lead = std::chrono::milliseconds(450);
  timing.refresh_floor = std::chrono::milliseconds(50);
  auto s = source(standin->https, "nrv_test", timing);
  // Fills the cache first, so the refresher starts with a token whose expiry it can work from.
  ASSERT_TRUE(request(s).has_value());

  StopSender stop;
  auto refresher = boost::asio::co_spawn(runtime.executor(), speech_token_refresher(stop.subscribe(runtime.executor()), s),
                                         boost::asio::use_future);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const Json seen = standin->requests("stt.token");
  ASSERT_GE(seen.size(), 2u);
  // The wake at 550 ms finds the token still reusable; the server is asked only once 300 ms or less remain.
  EXPECT_GE(seen[1]["at"].get<double>() - seen[0]["at"].get<double>(), 650.0);
  // A token fetched at about 700 ms stays reusable for another 700 ms, so a third request can fall
  // near 1400 ms, inside the 1500 ms sleep; a fourth would be due only at about 2100 ms.
  EXPECT_LE(seen.size(), 3u);

  stop.send(true);
  // The refresher may be asleep when the signal comes, so finishing within 500 ms shows that the
  // signal wakes it.
  EXPECT_EQ(refresher.wait_for(std::chrono::milliseconds(500)), std::future_status::ready);
}

}  // namespace
}  // namespace norvu
