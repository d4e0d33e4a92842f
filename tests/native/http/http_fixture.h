/*
 * Lets tests run the HTTP commands in-process and look at both the answer and the streamed body.
 * HttpCommands dispatches a named call, the answer comes back through a future, and body messages
 * land in a RecordingSink under their channel number, where outcome_of can fold them into one
 * result. StandinTest adds a scriptable server driven over its control address, taken from
 * environment variables. RawServer instead accepts a single connection and keeps the raw request,
 * for checks on what was really sent. Answers and messages may arrive on other threads, so the
 * sink and RawServer guard their records with a mutex.
 */
#pragma once
#include <atomic>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "http/http_commands.h"
#include "http/http_state.h"
#include "common/quiet_windows.h"

namespace norvu::testing {
using namespace std::chrono_literals;

// Keeps every channel message; tests wait for a stream's last one.
class RecordingSink : public ChannelSink {
 public:
  // Records the message before returning receiving_, so a test can still inspect what was sent
  // after stop_receiving(), while the sender sees false. Waiters are woken on each message and
  // test their own condition again.
  bool send(std::int64_t id, std::uint64_t, Json message) override {
    std::lock_guard lock(mutex_);
    messages_[id].push_back(std::move(message));
    changed_.notify_all();
    return receiving_;
  }
  // A receiver that is gone (its page reloaded): messages still arrive here, but the sender learns it.
  void stop_receiving() { receiving_ = false; }
  // Returns a copy taken under the lock, so the caller can walk it while the stream goes on.
  // Asking for an unknown channel creates an empty entry, which reads the same as one without
  // messages.
  std::vector<Json> messages(std::int64_t id) {
    std::lock_guard lock(mutex_);
    return messages_[id];
  }
  // All messages of the channel once "end" or "error" arrived (empty list on time-out).
  std::vector<Json> finished(std::int64_t id, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a stream that ended before this call returns at
    // once. Looking at the last message alone is enough as long as nothing follows the closing
    // one.
    const bool done = changed_.wait_for(lock, limit, [&] {
      const auto& list = messages_[id];
      return !list.empty() && list.back()["kind"] != "chunk";
    });
    return done ? messages_[id] : std::vector<Json>{};
  }
  // True as soon as the channel has one message of whatever kind, so a stream that closed without
  // a chunk counts too. False means the limit passed.
  bool wait_first(std::int64_t id, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return !messages_[id].empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::int64_t, std::vector<Json>> messages_;
  // Atomic because stop_receiving() writes it without taking mutex_ while another thread may be
  // inside send().
  std::atomic<bool> receiving_ = true;
};

// Encodes three bytes as four digits and pads the rest with '='. "Man" gives "TWFu", "Ma" gives
// "TWE=", "M" gives "TQ==", and empty input gives an empty string.
inline std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended over their
    // neighbours. The result has 24 bits, so v >> 18 is at most 63 and needs no mask.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  // One or two bytes are left. For "M", v is 77 << 16, so v >> 18 is 19 ('T') and the next six
  // bits are 16 ('Q'), followed by two pads. With a second byte the third digit carries its low
  // four bits and one pad remains.
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63]};
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The text of all chunks, and how the stream ended ("end", "error: <message>" or "" when unfinished).
struct StreamOutcome {
  std::string text;
  std::string last;
  std::size_t chunks = 0;
};

// Joins chunks in arrival order. A kind other than "chunk" or "end" is taken as an error and must
// carry a string "message". If several closing messages were present, the last would win.
inline StreamOutcome outcome_of(const std::vector<Json>& messages) {
  StreamOutcome out;
  for (const auto& m : messages) {
    if (m["kind"] == "chunk") {
      out.text += m["data"].get<std::string>();
      ++out.chunks;
    } else if (m["kind"] == "end") {
      out.last = "end";
    } else {
      out.last = "error: " + m["message"].get<std::string>();
    }
  }
  return out;
}

// Treats an unset variable like an empty one. The null test is needed because a std::string cannot
// be built from a null pointer.
inline std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Waits until `check` holds (for effects that follow a stream's last message).
template <class Check>
bool eventually(Check check, std::chrono::milliseconds limit = 2s) {
  // The steady clock keeps the limit right when the system time is changed. The check runs at
  // least once, even with a limit of zero.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The program's command table with the HTTP module's state, run time and a recording page.
class HttpCommands {
 public:
  HttpCommands() {
    auto http = HttpState::create();
    if (!http) throw std::runtime_error(http.error());
    // The state is in place before the commands are registered and before a test can dispatch one.
    // A failed create() throws, which fails the test during construction.
    state_.http = std::move(*http);
    register_http_commands(table_);
  }
  // Drops the HTTP state in the destructor body, while runtime_ and the other members still exist.
  // Left to member destruction, it would go later, after services_ and table_.
  ~HttpCommands() { state_.http.reset(); }

  // Starts a call whose answer goes to `reply`, on whichever thread gives it.
  void dispatch(const std::string& name, Json args, Reply reply) {
    table_.dispatch(name, std::move(args), CallContext{&services_, "main", sink}, std::move(reply), runtime_);
  }
  // The reply lambda shares ownership of the promise, so an answer that comes after the caller has
  // dropped the future still has somewhere to go. A reply destroyed without an answer makes get()
  // throw broken_promise, and a second answer would throw inside the lambda.
  std::future<CommandResult> start(const std::string& name, Json args) {
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    dispatch(name, std::move(args), [promise](CommandResult r) { promise->set_value(std::move(r)); });
    return future;
  }
  CommandResult call(const std::string& name, Json args, std::chrono::milliseconds limit = 15s) {
    auto future = start(name, std::move(args));
    // A time-out becomes an ordinary error result, so a comparison in the test fails with this
    // text instead of hanging. The command itself is not cancelled and may still write to the
    // sink.
    if (future.wait_for(limit) != std::future_status::ready) return std::unexpected("test: no answer");
    return future.get();
  }

  // An http_request call whose body goes to channel `id`.
  static Json request(std::uint64_t id, std::string method, std::string url, Json headers = Json::object(),
                      Json body = nullptr, std::uint64_t timeout = 10) {
    // The request id doubles as the channel number, so messages(id) finds the body of request id.
    // Two calls with the same id in one test therefore share one message list.
    return {{"request",
             {{"id", id}, {"method", method}, {"url", url}, {"headers", headers}, {"body", body}, {"timeoutSecs", timeout}}},
            {"onEvent", {{"__channel", static_cast<std::int64_t>(id)}}}};
  }

  HttpState& http() { return *state_.http; }
  Runtime& runtime() { return runtime_; }
  // Declared before the private members, so it is destroyed after runtime_ and table_.
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();

 private:
  Runtime runtime_;
  AppContext context_;
  EventBus events_;
  QuietWindows windows_;
  ManagedState state_;
  // Must stay below the five members it is built from, because members are initialised in
  // declaration order.
  AppServices services_{context_, state_, events_, runtime_, windows_};
  CommandTable table_;
};

// The stand-in's control API, reached through Norvu's own client.
class Standin {
 public:
  explicit Standin(http::Client& client) : client_(client) {}
  static bool available() { return !env_or_empty("NORVU_STANDIN_CONTROL").empty(); }
  static std::string http_url() { return env_or_empty("NORVU_STANDIN_HTTP"); }
  static std::string https_url() { return env_or_empty("NORVU_STANDIN_HTTPS"); }

  // Blocks until the reply is there, so call it from the test thread and not from work running on
  // the runtime, which may be needed to finish the fetch. A failed fetch throws with the action's
  // name. The status is not looked at here, and the reply must parse as JSON.
  Json control(const std::string& method, const std::string& action, std::optional<Json> body, Runtime& runtime) {
    http::Request request{.method = method, .url = env_or_empty("NORVU_STANDIN_CONTROL") + "/" + action};
    if (body) {
      request.headers = {{"Content-Type", "application/json"}};
      request.body = body->dump();
    }
    auto fetched = boost::asio::co_spawn(runtime.executor(), client_.fetch(std::move(request), 16 << 20),
                                         boost::asio::use_future)
                       .get();
    if (!fetched) throw std::runtime_error("standin " + action + ": " + fetched.error().message);
    return Json::parse(fetched->body);
  }

 private:
  http::Client& client_;
};

// The program's HTTP commands against the stand-in, reset before each test.
class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so tests need no check of their
    // own. The members are already constructed by then.
    if (!Standin::available()) GTEST_SKIP() << "needs the stand-in (scripts/services/with-services --standin)";
    standin_.control("POST", "reset", Json::object(), app_.runtime());
  }
  // The route is the method and path in one string, such as "GET /loop".
  void script(const std::string& route, Json answer) {
    standin_.control("POST", "script", Json{{"route", route}, {"answer", std::move(answer)}}, app_.runtime());
  }
  // The path goes into the query as it stands, without escaping.
  Json requests_to(const std::string& path) {
    return standin_.control("GET", "requests?path=" + path, std::nullopt, app_.runtime());
  }
  static std::string url(const std::string& path) { return Standin::http_url() + path; }

  HttpCommands app_;
  // Keeps a reference to the client owned by app_, so it must be declared after app_ and be
  // destroyed before it.
  Standin standin_{*app_.http().client};
};

}  // namespace norvu::testing

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvu::testing {

// A one-request HTTP/1.1 server on 127.0.0.1 that keeps what it received and answers 200 with no body.
class RawServer {
 public:
  struct Received {
    std::string head, body;
    // Returns the values of a field in order of arrival, one per occurrence, so duplicates stay
    // visible. The name must be given in lower case, since only the received name is folded.
    std::vector<std::string> fields(const std::string& lower_name) const {
      std::vector<std::string> out;
      // The first line break ends the request line, which is skipped. For "GET / HTTP/1.1\r\nHost:
      // a\r\n", at is 14 and next is 23, giving the seven characters "Host: a". Then 23 + 2 equals
      // the size and the loop ends.
      std::size_t at = head.find("\r\n");
      while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t next = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        const std::size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // The npos test must come before colon + 1 is used, which would wrap to 0 and return the
        // whole line as a value.
        if (colon != std::string::npos && name == lower_name) {
          std::string value = line.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.erase(0, 1);
          out.push_back(value);
        }
        at = next;
      }
      return out;
    }
  };

  RawServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the kernel picks a free one and getsockname reads it back. Parallel
    // test runs thus do not compete for a fixed port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started once the socket is listening, so a client can connect as soon as the constructor
    // returns. It belongs in the body because serve() uses mutex_ and received_, which are
    // declared after thread_.
    thread_ = std::thread([this] { serve(); });
  }
  ~RawServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // The shutdown before this wakes an accept that is still waiting. Without it, the join would
    // hang in a test whose request was never sent.
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Complete once the client has its answer, because serve() stores the request before sending the
  // 200. Before that it may be empty.
  Received received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void serve() {
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    std::string data;
    char buffer[4096];
    std::size_t end;
    // The head may come in several pieces, so the whole buffer is searched again after each read.
    // If the peer closes first, end stays npos and an empty record is stored.
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    Received r;
    if (end != std::string::npos) {
      // Keeps the last header's line break, which fields() relies on, and drops the blank line.
      // With end at 23 the head is 25 characters and the body starts at 27.
      r.head = data.substr(0, end + 2);
      r.body = data.substr(end + 4);
      const auto length = Received{r.head, {}}.fields("content-length");
      const std::size_t want = length.empty() ? 0 : std::stoul(length[0]);
      // Part of the body may have come with the head: with a Content-Length of 5 and "he" already
      // here, three more bytes are awaited. Without that field nothing more is read, and an early
      // close leaves the body short.
      while (r.body.size() < want) {
        const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        r.body.append(buffer, static_cast<std::size_t>(n));
      }
    }
    {
      std::lock_guard lock(mutex_);
      received_ = r;
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  Received received_;
};

}  // namespace norvu::testing
