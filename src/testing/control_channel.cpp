/*
 * Serves newline-delimited JSON over a Unix socket. One thread accepts clients and each client
 * gets a thread that cuts its bytes into lines; a line becomes a script evaluation or a bridge
 * call, which is handed to run_on_main and answered on the same connection. Bus events travel the
 * other way and are broadcast to the clients still connected. Replies, events and channel messages
 * share one socket per client, so they all go through write_line and its lock. Impl is held by
 * shared pointers, because its threads and queued calls can outlast the ControlChannel object.
 */
#include "testing/control_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "bridge/bridge.h"
#include "bridge/events.h"
#include "bridge/json_text_answer.h"
#include "platform/main_loop.h"
#include "text/json_input.h"

namespace norvu {

namespace {

// Owned jointly by the serving thread and by replies still pending. The descriptor closes only
// when the last owner lets go, so a late reply cannot land on a descriptor number that has since
// been reused.
class Connection : public ChannelSink, public std::enable_shared_from_this<Connection> {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() override { ::close(fd_); }

  void write_line(const Json& message) {
    // Invalid UTF-8 in a string is replaced instead of making dump throw. Without indentation,
    // dump emits no raw newline (one inside a string is escaped), so the added "\n" is the
    // message's only line end.
    std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    // Held for the whole loop, since send may take only part of the line and another thread's
    // message could otherwise land in the middle.
    std::lock_guard lock(write_mutex_);
    size_t sent = 0;
    while (sent < line.size()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error return; the default SIGPIPE
      // would end the program.
      ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  bool send(std::int64_t channel_id, std::uint64_t, Json message) override {
    write_line(channel_envelope(channel_id, std::move(message)));
    return true;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::mutex write_mutex_;
};

}  // namespace

struct ControlChannel::Impl : std::enable_shared_from_this<ControlChannel::Impl> {
  // Held by reference, so the Bridge must outlive the calls queued by handle.
  const Bridge& bridge;
  Evaluate evaluate;
  int listen_fd = -1;
  std::string path;
  std::mutex mutex;
  // Weak, so that this list does not keep a finished client's socket open; broadcast drops the
  // expired entries as it meets them.
  std::list<std::weak_ptr<Connection>> connections;
  std::vector<std::jthread> threads;
  std::atomic<bool> stopping{false};

  Impl(const Bridge& b, Evaluate e) : bridge(b), evaluate(std::move(e)) {}

  void broadcast(const Json& message) {
    std::vector<std::shared_ptr<Connection>> live;
    {
      // The lock covers only the collecting. Writing happens after it is released, so a client
      // that is slow to read does not stop accept_loop from adding others.
      std::lock_guard lock(mutex);
      for (auto it = connections.begin(); it != connections.end();) {
        if (auto c = it->lock()) {
          live.push_back(std::move(c));
          ++it;
        } else {
          it = connections.erase(it);
        }
      }
    }
    for (auto& c : live) c->write_line(message);
  }

  void handle(const std::shared_ptr<Connection>& conn, const std::string& line) {
    auto parsed = parse_outside_json(line);
    // A line that cannot be read has no id to answer under; the reply says why all the same.
    if (!parsed || !parsed->is_object()) {
      conn->write_line({{"id", nullptr}, {"ok", false}, {"error", parsed ? "not a JSON object" : parsed.error()}});
      return;
    }
    Json& request = *parsed;
    // Copied out of the request, because the answer may be given after this function has returned.
    // A request without an id is answered with a null id.
    const Json id = request.contains("id") ? request["id"] : Json(nullptr);
    // Holds the connection by value, which keeps the socket open until the reply has been written
    // or the callback is dropped.
    auto answer = [conn, id](std::expected<Json, std::string> result) {
      Json reply{{"id", id}, {"ok", result.has_value()}};
      // An answer written as JSON text goes to the test as the value a page would take from it.
      const auto text = result ? json_text_of(*result) : std::nullopt;
      const auto plain = result ? plain_text_of(*result) : std::nullopt;
      // Parsed without exceptions: text that is not valid JSON gives a discarded value, not a
      // throw on the thread that delivers the answer.
      if (text) reply["value"] = Json::parse(*text, nullptr, false);
      else if (plain) reply["value"] = std::string(*plain);
      else if (result) reply["value"] = std::move(*result);
      else reply["error"] = std::move(result.error());
      conn->write_line(reply);
    };
    const auto window_field = request.find("window");
    if (window_field != request.end() && !window_field->is_string()) {
      answer(std::unexpected("window is not a string"));
      return;
    }
    // A missing window means "main"; one of another type was refused above, as get<std::string>
    // would throw on it.
    const std::string window = window_field != request.end() ? window_field->get<std::string>() : "main";
    // A string `eval` wins over `cmd` when both are present. An `eval` of another type is passed
    // over and the request is judged by its `cmd`.
    if (request.contains("eval") && request["eval"].is_string()) {
      const std::string expression = request["eval"];
      auto self = shared_from_this();
      run_on_main([self, window, expression, answer] { self->evaluate(window, expression, answer); });
      return;
    }
    if (!request.contains("cmd") || !request["cmd"].is_string()) {
      answer(std::unexpected("request needs cmd or eval"));
      return;
    }
    const std::string cmd = request["cmd"];
    Json args = request.contains("args") ? request["args"] : Json::object();
    auto self = shared_from_this();
    // The connection is passed along as the call's channel sink, so channel messages reach the
    // client that made the call. The lambda is mutable so that args can be moved on.
    run_on_main([self, conn, window, cmd, args = std::move(args), answer]() mutable {
      self->bridge.call(window, cmd, std::move(args), conn, answer);
    });
  }

  void serve(std::shared_ptr<Connection> conn) {
    std::string buffer;
    char chunk[65536];
    // A recv may end anywhere in a line, so the buffer carries the rest over: after
    // `{"id":1}\n{"id"` the first object is handled and `{"id"` waits for more bytes. Bytes left
    // without a newline when the client closes are dropped.
    while (!stopping) {
      ssize_t n = ::recv(conn->fd(), chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      buffer.append(chunk, static_cast<size_t>(n));
      size_t newline;
      while ((newline = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, newline);
        buffer.erase(0, newline + 1);
        if (!line.empty()) handle(conn, line);
      }
    }
  }

  void accept_loop() {
    while (!stopping) {
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      // An error other than an interrupted call ends the loop.
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;
      }
      auto conn = std::make_shared<Connection>(fd);
      {
        std::lock_guard lock(mutex);
        connections.push_back(conn);
      }
      // The thread owns both the Impl and the connection, so neither goes away while the client is
      // being served.
      std::thread([self = shared_from_this(), conn] { self->serve(conn); }).detach();
    }
  }
};

std::expected<std::unique_ptr<ControlChannel>, std::string> ControlChannel::start(const std::string& path,
                                                                                    const Bridge& bridge,
                                                                                    EventBus& events,
                                                                                    Evaluate evaluate) {
  auto impl = std::make_shared<Impl>(bridge, std::move(evaluate));
  impl->path = path;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Refusing equality leaves room for the terminating NUL that the memcpy below copies too: with
  // Linux's 108-byte sun_path, 107 characters fit and 108 do not.
  if (path.size() >= sizeof addr.sun_path) return std::unexpected("control socket path too long");
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  impl->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl->listen_fd < 0) return std::unexpected(std::string("control socket: ") + std::strerror(errno));
  ::unlink(path.c_str());
  // The mode is narrowed to the owner before listen, and until listen a connect is refused, so no
  // client gets in under the wider mode.
  if (::bind(impl->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(impl->listen_fd, 8) != 0)
    return std::unexpected(std::string("control socket: ") + std::strerror(errno));

  // The listener holds a weak pointer, so the bus does not keep the Impl alive, and events after
  // its end are ignored.
  std::weak_ptr<Impl> weak = impl;
  events.add_listener([weak](const std::string& target, const std::string& name, const Json& payload) {
    if (auto self = weak.lock()) self->broadcast({{"event", name}, {"target", target}, {"payload", payload}});
  });
  impl->threads.emplace_back([impl] { impl->accept_loop(); });
  return std::unique_ptr<ControlChannel>(new ControlChannel(impl));
}

ControlChannel::~ControlChannel() {
  impl_->stopping = true;
  ::shutdown(impl_->listen_fd, SHUT_RDWR);
  ::close(impl_->listen_fd);
  ::unlink(impl_->path.c_str());
  // A jthread still joinable would be joined when the Impl is destroyed, and that can happen on
  // the accept thread itself, which holds a reference.
  for (auto& t : impl_->threads) t.detach();
}

}  // namespace norvu
