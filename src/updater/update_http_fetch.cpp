/*
 * Runs one GET through the HTTP client and gathers the body in memory under a size limit. The
 * client gets the head and total time limits with the request; once the head is in, a detached
 * coroutine checks the gap between body pieces and cancels the exchange when it grows too long.
 * The two share one StallWatch: the reader reports progress and its own end there, and the watch
 * reports that it cancelled.
 */
#include "updater/update_http_fetch.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <charconv>

#include "http/exchange.h"

namespace norvu {

namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// Shared by the reader and its watch; the watch looks once a second whether the body has stalled.
struct StallWatch {
  std::atomic<Clock::rep> last_progress{Clock::now().time_since_epoch().count()};
  std::atomic<bool> done{false};
  std::atomic<bool> stalled{false};

  void progressed() { last_progress.store(Clock::now().time_since_epoch().count()); }
};

asio::awaitable<void> watch_for_stall(std::shared_ptr<StallWatch> watch, std::shared_ptr<http::Exchange> exchange,
                                      std::chrono::milliseconds limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (!watch->done.load()) {
    // Sleeping at most a second bounds how late a stall is noticed: a 30 s limit shows by about 31
    // s, and a 200 ms limit sleeps 200 ms.
    timer.expires_after(std::min<std::chrono::milliseconds>(limit, std::chrono::seconds(1)));
    boost::system::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    const auto last = Clock::time_point(Clock::duration(watch->last_progress.load()));
    if (!watch->done.load() && Clock::now() - last >= limit) {
      // Set before the cancel, so that the read it breaks finds the flag and reports a time-out.
      watch->stalled.store(true);
      exchange->cancel();
      co_return;
    }
  }
}

std::string too_large(const FetchRequest& request) {
  return "the answer of " + request.url + " is larger than " + std::to_string(request.max_bytes) + " bytes";
}

}  // namespace

asio::awaitable<std::expected<FetchResponse, std::string>> HttpUpdateFetch::get(FetchRequest request) {
  http::Request http_request{.method = "GET",
                             .url = request.url,
                             .headers = {{"Accept", request.accept}},
                             .body = std::nullopt,
                             .head_timeout = request.stall_timeout,
                             .total_timeout = request.total_timeout};
  http::Response response = client_->send(std::move(http_request));
  auto watch = std::make_shared<StallWatch>();
  // Ends the watch on every way out of get, an exception included; otherwise it would run on and
  // cancel an exchange that nobody reads any more.
  struct Finish {
    std::shared_ptr<StallWatch> watch;
    ~Finish() { watch->done.store(true); }
  } finish{watch};

  auto head = co_await response.head();
  if (!head) co_return std::unexpected(head.error().message);
  FetchResponse out;
  out.status = head->status;
  // Refuses a declared oversize before reading the body. A length that does not parse is passed
  // over, as the loop below counts the real bytes.
  if (auto length = head->header("Content-Length")) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
    if (ec == std::errc() && n > request.max_bytes) co_return std::unexpected(too_large(request));
  }
  // Restarts the clock, which has run since the StallWatch was made. Without this, a head that
  // took 25 s would leave the first piece only 5 s of a 30 s limit.
  watch->progressed();
  asio::co_spawn(co_await asio::this_coro::executor, watch_for_stall(watch, response.exchange(), request.stall_timeout),
                 asio::detached);
  for (;;) {
    auto piece = co_await response.read();
    if (!piece) {
      if (watch->stalled.load()) co_return std::unexpected(std::string("timed out"));
      co_return std::unexpected(piece.error().message);
    }
    if (!*piece) co_return out;
    watch->progressed();
    // Tested before appending, so the body never outgrows the limit: with a limit of 10 and 8
    // bytes held, a piece of 2 fits and a piece of 3 fails.
    if (out.body.size() + (*piece)->size() > request.max_bytes) co_return std::unexpected(too_large(request));
    out.body += **piece;
  }
}

}  // namespace norvu
