/*
 * Lets a coroutine wait for an exchange that the client's I/O thread fills, and wraps the client
 * core that runs it. A consumer looks at the exchange under its lock and, when there is nothing to
 * return, keeps the version it saw and suspends in wait_change until that version has moved, then
 * looks again. Body bytes are taken out in one swap, and a transfer paused on a full buffer is
 * resumed after the lock is dropped. fetch chains send, head and read into one answer held in
 * memory.
 */
#include "http/http_client.h"

#include <boost/asio/append.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "http/client_core.h"
#include "http/exchange.h"

namespace norvu::http {

// The sizes are compared first because std::equal reads as many characters of `name` as `key` has.
// The casts matter too: std::tolower is undefined for a negative char.
std::optional<std::string> Head::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
      return value;
  }
  return std::nullopt;
}

// ---- Response --------------------------------------------------------------------------------------

Response::Response(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}

Response::Response(Response&& other) noexcept = default;

// Assigning over a response abandons the exchange it held. Without the self-check, release() would
// cancel the very exchange being kept.
Response& Response::operator=(Response&& other) noexcept {
  if (this != &other) {
    release();
    exchange_ = std::move(other.exchange_);
    wake_ = std::move(other.wake_);
  }
  return *this;
}

Response::~Response() { release(); }

void Response::release() {
  if (!exchange_) return;
  {
    // The exchange may still point at this response's timer, so the pointer is cleared under the
    // lock before wake_ is freed; otherwise the I/O thread could cancel a destroyed timer. The
    // inner block also ends the lock before exchange_.reset(), which may destroy the mutex itself.
    std::lock_guard lock(exchange_->mutex);
    if (wake_ && exchange_->waiter == wake_.get()) exchange_->waiter = nullptr;
  }
  exchange_->cancel();
  exchange_.reset();
  wake_.reset();
}

void Response::start() {
  if (exchange_) exchange_->start();
}

void Response::cancel() {
  if (exchange_) exchange_->cancel();
}

// Waits until the exchange changes after `seen`. The wake-up is a timer of the waiting coroutine's own
// executor that the I/O thread cancels (under the exchange's lock), so no completion handler is ever
// kept outside the run time.
asio::awaitable<void> Response::wait_change(std::uint64_t seen) {
  // Made on the first wait and reused by later ones, so it stays tied to the executor of the
  // coroutine that waited first.
  if (!wake_) wake_ = std::make_unique<asio::steady_timer>(co_await asio::this_coro::executor);
  auto* timer = wake_.get();
  Exchange* ex = exchange_.get();
  // A cancelled timer completes with an error code; as_tuple hands it back as a value, so an
  // ordinary wake-up does not throw.
  auto token = asio::as_tuple(asio::use_awaitable);
  co_await asio::async_initiate<decltype(token), void(boost::system::error_code)>(
      [ex, timer, seen](auto handler) {
        std::lock_guard lock(ex->mutex);
        // Closes the gap between the caller's look and this lock. If the caller saw version 4 and
        // the I/O thread has since made it 5, that wake-up is already past, so the handler is
        // posted at once instead of waiting for another.
        if (ex->version != seen) {
          asio::post(asio::append(std::move(handler), boost::system::error_code{}));
          return;
        }
        ex->waiter = timer;
        // With its expiry at the clock's end the timer completes by being cancelled, not by time
        // passing. The expiry is set before async_wait because changing it cancels waits already
        // pending, and the lock keeps the I/O thread from cancelling before the wait exists.
        timer->expires_at(asio::steady_timer::time_point::max());
        timer->async_wait(std::move(handler));
      },
      token);
  std::lock_guard lock(ex->mutex);
  if (ex->waiter == timer) ex->waiter = nullptr;
}

namespace {

Error cancelled() { return Error{ErrorKind::Cancelled, "cancelled"}; }

asio::awaitable<bool> coroutine_cancelled() {
  // wait_change drops the timer's error code, so the wake-up alone does not tell a change in the
  // exchange from a cancelled coroutine.
  auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

}  // namespace

asio::awaitable<std::expected<Head, Error>> Response::head() {
  if (!exchange_) co_return std::unexpected(cancelled());
  for (;;) {
    std::uint64_t seen;
    {
      std::lock_guard lock(exchange_->mutex);
      // The head is checked before the failure, so an exchange that broke off during its body
      // still answers its head. It is copied, not moved, and may be asked for again.
      if (exchange_->head) co_return *exchange_->head;
      if (exchange_->failure) co_return std::unexpected(*exchange_->failure);
      seen = exchange_->version;
    }
    co_await wait_change(seen);
    if (co_await coroutine_cancelled()) co_return std::unexpected(cancelled());
  }
}

asio::awaitable<std::expected<std::optional<std::string>, Error>> Response::read() {
  if (!exchange_) co_return std::unexpected(cancelled());
  for (;;) {
    std::uint64_t seen;
    bool resume = false;
    std::string piece;
    {
      std::lock_guard lock(exchange_->mutex);
      auto& ex = *exchange_;
      // Cancellation comes before the buffered bytes, any other failure after them. If 300 bytes
      // arrive and the connection then breaks, one read returns the 300 bytes and the next returns
      // the error.
      if (ex.failure && ex.failure->kind == ErrorKind::Cancelled) co_return std::unexpected(*ex.failure);
      if (!ex.body.empty()) {
        piece.swap(ex.body);
        // Clearing the flag under the lock makes the read that emptied the buffer the one that
        // resumes the transfer.
        resume = std::exchange(ex.paused, false);
      } else if (ex.body_done) {
        co_return std::nullopt;
      } else if (ex.failure) {
        co_return std::unexpected(*ex.failure);
      }
      seen = ex.version;
    }
    if (!piece.empty()) {
      if (resume) {
        // The exchange keeps the client alive only weakly; a shut-down client has nothing to resume.
        if (auto core = exchange_->core()) core->resume(exchange_);
      }
      co_return std::optional<std::string>(std::move(piece));
    }
    co_await wait_change(seen);
    if (co_await coroutine_cancelled()) co_return std::unexpected(cancelled());
  }
}

// ---- Client ----------------------------------------------------------------------------------------

std::expected<std::shared_ptr<Client>, std::string> Client::create(ClientOptions options) {
  auto core = ClientCore::create(std::move(options));
  if (!core) return std::unexpected(core.error());
  return std::shared_ptr<Client>(new Client(std::move(*core)));
}

Client::~Client() { shutdown(); }

Response Client::prepare(Request request) {
  return Response(std::make_shared<Exchange>(core_, std::move(request)));
}

std::shared_ptr<Exchange> Client::prepare(Request request, std::unique_ptr<Receiver> receiver) {
  return std::make_shared<Exchange>(core_, std::move(request), std::move(receiver));
}

asio::awaitable<std::expected<Fetched, Error>> Client::fetch(Request request, std::size_t max_body) {
  auto response = send(std::move(request));
  // Each early return below destroys `response`, which cancels what is left of the exchange.
  auto head = co_await response.head();
  if (!head) co_return std::unexpected(head.error());
  Fetched out{std::move(*head), {}};
  for (;;) {
    auto piece = co_await response.read();
    if (!piece) co_return std::unexpected(piece.error());
    if (!*piece) co_return out;
    // Checked before appending, so `out` never grows past the limit. With max_body 10 and 6 bytes
    // held, a piece of 4 is accepted and one of 5 fails.
    if (out.body.size() + (*piece)->size() > max_body)
      co_return std::unexpected(Error{ErrorKind::Body, "response body too large"});
    out.body += **piece;
  }
}

void Client::shutdown() { core_->shutdown(); }

long Client::connections_opened() const { return core_->connections_opened(); }

}  // namespace norvu::http
