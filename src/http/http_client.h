#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvu::http {

namespace asio = boost::asio;

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";  // sent exactly as written
  std::string url;
  Headers headers;  // appended in order; a name given twice is sent twice
  std::optional<std::string> body;
  // Zero means no limit. The head time-out bounds the wait for the final answer's status and headers
  // (redirects included); the total one runs from the start of sending to the last byte of the body.
  std::chrono::milliseconds head_timeout{0};
  std::chrono::milliseconds total_timeout{0};
};

enum class ErrorKind {
  NotAllowed,  // the URL, or a redirect's target, is not one Norvu may talk to
  Builder,     // the request cannot be built: bad method, header or URL; nothing was sent
  Send,        // no answer head: connection, name resolution, TLS, connection closed
  Redirect,    // more than 10 redirects in a row
  TimedOut,    // no answer head within the head time-out
  Cancelled,
  Body,  // reading the body failed, the total time-out included
};

struct Error {
  ErrorKind kind;
  std::string message;  // the text the page sees
};

struct Head {
  std::uint16_t status = 0;
  Headers headers;  // of the final answer, in the order received
  std::string url;  // where the final answer came from
  // The first header of that name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
};

// A whole answer read into memory.
struct Fetched {
  Head head;
  std::string body;
};

class Exchange;
class ClientCore;

// Takes an exchange's answer as it arrives, on the client's I/O thread, in place of a consumer that
// waits for it: no hand-over between threads on the way. The calls of one exchange come one at a time
// and in order (on_head before any on_body, on_end once and last); on_end may also come from the thread
// that cancels or starts the exchange. They run under the exchange's lock: they must not block for long,
// throw, or call back into the exchange.
class Receiver {
 public:
  virtual ~Receiver() = default;
  // The final answer's head (redirects followed).
  virtual void on_head(const Head& head) = 0;
  // The next piece of the body; false when nobody wants the rest: the exchange then ends as cancelled.
  virtual bool on_body(std::string_view piece) = 0;
  // How the exchange ended: nothing when the whole body arrived.
  virtual void on_end(const std::optional<Error>& failure) = 0;
};

// One request and its answer. Move-only; dropping it (or cancel()) abandons the exchange and closes
// its connection when unfinished. head() and read() are for one coroutine at a time; cancel() may be
// called from any thread.
class Response {
 public:
  Response() = default;
  explicit Response(std::shared_ptr<Exchange> exchange);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  // Starts sending (Client::prepare leaves it to the caller).
  void start();
  // Waits for the final answer's head.
  asio::awaitable<std::expected<Head, Error>> head();
  // The next piece of the body (everything that has arrived since the last read), or nullopt at its
  // end. A cancelled exchange answers ErrorKind::Cancelled at once, without the pieces still waiting.
  asio::awaitable<std::expected<std::optional<std::string>, Error>> read();
  void cancel();

  // Identifies the exchange (for registries that must only remove their own entry).
  const Exchange* identity() const { return exchange_.get(); }
  const std::shared_ptr<Exchange>& exchange() const { return exchange_; }

 private:
  void release();
  asio::awaitable<void> wait_change(std::uint64_t seen);
  std::shared_ptr<Exchange> exchange_;
  std::unique_ptr<asio::steady_timer> wake_;
};

struct ClientOptions {
  std::string user_agent;
  // PEM file with more certificate authorities to trust beside the system's.
  std::optional<std::string> extra_ca_file;
};

// The program's one HTTP client: one libcurl multi handle driven by one I/O thread, so that every
// request shares the connection pool. Redirects are followed (at most 10 in a row), each hop admitted
// like the first URL; "Authorization" and cookies are not carried to another host. Proxies come from
// the environment (http_proxy, HTTPS_PROXY, NO_PROXY, in upper or lower case).
class Client {
 public:
  static std::expected<std::shared_ptr<Client>, std::string> create(ClientOptions options);
  ~Client();

  // An exchange that has not started sending yet.
  Response prepare(Request request);
  // An exchange that has not started sending yet and hands its answer to `receiver` (start() sends).
  std::shared_ptr<Exchange> prepare(Request request, std::unique_ptr<Receiver> receiver);
  Response send(Request request) {
    auto r = prepare(std::move(request));
    r.start();
    return r;
  }
  // The whole answer; a body longer than max_body bytes fails with ErrorKind::Body.
  asio::awaitable<std::expected<Fetched, Error>> fetch(Request request, std::size_t max_body);

  // Stops the I/O thread; every unfinished exchange ends as cancelled. Later requests fail at once.
  void shutdown();

  // Connections libcurl has opened so far (for benchmarks).
  long connections_opened() const;

 private:
  explicit Client(std::shared_ptr<ClientCore> core) : core_(std::move(core)) {}
  std::shared_ptr<ClientCore> core_;
};

}  // namespace norvu::http
