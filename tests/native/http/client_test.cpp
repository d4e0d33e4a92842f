// The shared client's own API, as other modules use it: time-outs (scaled down here), a reader slower
// than the network, whole-body reads and cancellation from another thread.
#include <boost/asio/steady_timer.hpp>

#include <thread>

#include "http/exchange.h"
#include "http_fixture.h"

namespace norvu::testing {
namespace {

namespace asio = boost::asio;

class HttpClient : public StandinTest {
 protected:
  // Starts the coroutine on the app's executor and blocks the test thread until it ends. An
  // exception inside it comes out of get().
  template <class T>
  T run(asio::awaitable<T> task) {
    return asio::co_spawn(app_.runtime().executor(), std::move(task), asio::use_future).get();
  }
  http::Client& client() { return *app_.http().client; }
  static http::Request get(const std::string& path, std::chrono::milliseconds head = 0ms,
                           std::chrono::milliseconds total = 0ms) {
    return {.url = Standin::http_url() + path, .head_timeout = head, .total_timeout = total};
  }
};

// Reads a body to its end; the pause between reads makes the reader the slow side.
asio::awaitable<std::pair<std::string, std::string>> drain(http::Response response, std::chrono::milliseconds pause) {
  // The second value returned tells how the exchange ended: "end" for a complete body, otherwise
  // the client's error text, together with whatever had arrived by then.
  std::string body;
  auto head = co_await response.head();
  if (!head) co_return std::pair{body, head.error().message};
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    // Three outcomes: an error, an empty optional at the end of the body, or a piece. That is why
    // the text is reached by a double dereference.
    auto piece = co_await response.read();
    if (!piece) co_return std::pair{body, piece.error().message};
    if (!*piece) co_return std::pair{body, std::string("end")};
    body += **piece;
    timer.expires_after(pause);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

TEST_F(HttpClient, HeadAndTotalTimeOutsEndTheExchangeWithTheirOwnTexts) {
  script("GET /late", {{"delayMs", 2000}});
  auto [body, end] = run(drain(client().send(get("/late", 300ms)), 0ms));
  EXPECT_EQ(end, "timed out");

  // The head in time, then a body that trickles past the total limit.
  script("GET /trickle", {{"delayMs", 200}, {"body", std::string(40, 'z')}, {"trickle", {{"chunkBytes", 1}, {"intervalMs", 100}}}});
  // The head comes after 200 ms, inside its 500 ms. Forty bytes at 100 ms each need about 4 s, so
  // the 1200 ms total limit cuts the body after roughly ten.
  const auto started = std::chrono::steady_clock::now();
  std::tie(body, end) = run(drain(client().send(get("/trickle", 500ms, 1200ms)), 0ms));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(end, "error decoding response body");
  EXPECT_FALSE(body.empty());
  EXPECT_LT(body.size(), 40u);
  // The lower bound leaves 50 ms for timing differences. The upper one lies below the time the
  // whole body would take, so the limit must have ended it.
  EXPECT_GE(took, 1150ms);
  EXPECT_LT(took, 3s);
}

TEST_F(HttpClient, ASlowReaderGetsTheWholeBodyIntact) {
  std::string big(3 * 1024 * 1024 + 17, '\0');
  // Adding i / 7 keeps the pattern from repeating every 256 bytes, so that a lost, doubled or
  // swapped piece shows up.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  script("GET /big", {{"bodyBase64", base64(big)}});
  auto [body, end] = run(drain(client().send(get("/big")), 20ms));
  EXPECT_EQ(end, "end");
  // Compared inside EXPECT_TRUE so that a mismatch prints two sizes and not megabytes of bytes.
  EXPECT_TRUE(body == big) << "got " << body.size() << " of " << big.size() << " bytes";
}

TEST_F(HttpClient, FetchReadsTheWholeBodyWithinItsLimit) {
  script("GET /small", {{"body", "0123456789"}, {"headers", {{"X-Answer", "yes"}}}});
  // The limit is inclusive: ten bytes pass with a limit of 10, and the eleven scripted below fail.
  auto whole = run(client().fetch(get("/small"), 10));
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(whole->body, "0123456789");
  EXPECT_EQ(whole->head.header("x-answer"), "yes");

  script("GET /small", {{"body", "0123456789A"}});
  auto too_long = run(client().fetch(get("/small"), 10));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind, http::ErrorKind::Body);
}

TEST_F(HttpClient, CancelFromAnotherThreadWakesTheWaitingReader) {
  script("GET /slow", {{"delayMs", 5000}});
  auto response = client().send(get("/slow"));
  auto exchange = response.exchange();
  // 200 ms is well inside the 5 s delay, so the reader is still waiting for the head when the
  // cancel comes. The thread holds its own copy of exchange, because response is moved into drain
  // meanwhile.
  std::jthread canceller([exchange] {
    std::this_thread::sleep_for(200ms);
    exchange->cancel();
  });
  auto [body, end] = run(drain(std::move(response), 0ms));
  EXPECT_EQ(end, "cancelled");
}

}  // namespace
}  // namespace norvu::testing
