// http_request against libcurl alone, both talking to a small HTTP/1.1 server in this process:
// time to the first chunk and throughput of a 50 MB body, connections opened for 100 sequential
// requests, and 50 concurrent streams. Prints the ratios (Norvu / libcurl) last.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "http/http_commands.h"
#include "http/http_state.h"
// The tests' window host that has every window and does nothing with them.
#include "../../tests/native/common/quiet_windows.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times the same downloads from an in-process LocalServer twice, once with plain libcurl calls and
// once through Program, which dispatches http_request commands whose events end up in
// CountingSink. An http_request benchmark resets the sink, starts its requests and blocks in wait
// until that many streams have ended. record stores medians in seconds and first_ms, from which
// main prints the ratios at the end. main must set server and program before the benchmarks run.
constexpr std::size_t kBig = 50u << 20;
// 1,048,576 bytes, so 50 concurrent streams of this size move as much as one kBig body.
constexpr std::size_t kMedium = 1u << 20;

// Keep-alive HTTP/1.1: GET /big, /medium, anything else is a short body. Counts connections.
class LocalServer {
 public:
  // The socket is listening and port_ is known before the thread starts, so url() can be used as
  // soon as the constructor returns.
  LocalServer() {
    // 15 bytes with two two-byte UTF-8 characters. kBig - 1 leaves 4 bytes of the last copy, which
    // end after the first of them; the kMedium and 64-byte prefixes end between characters too. A
    // different size could cut one in half.
    const std::string pattern = "h\xC3\xA9llo w\xC3\xB6rld, ";
    while (big_.size() < kBig) big_ += pattern;
    big_.resize(kBig - 1);
    big_ += '.';
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, so the system picks a free one; getsockname then reads it back for url().
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 128);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  // Shutting down the listening socket makes the blocked accept fail, which ends accept_loop and
  // lets the join return. The join comes before the loop because the acceptor thread appends to
  // connections_.
  ~LocalServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    acceptor_.join();
    for (auto& t : connections_) t.detach();
  }
  std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  long accepted() const { return accepted_.load(); }

 private:
  // Gives each connection its own thread, so the concurrent streams are served side by side. A
  // failed accept ends the loop.
  void accept_loop() {
    for (;;) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      // The head and the body go out in two writes: without this, Nagle's algorithm holds the body back
      // until the client's delayed acknowledgement, 40 ms per request.
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // Counted before the serving thread starts, so a client that has its answer finds its
      // connection already in accepted().
      ++accepted_;
      connections_.emplace_back([this, c] { serve(c); });
    }
  }
  // Answers requests on one connection until the client closes it or a send fails. buffer lives
  // across requests because a recv may bring in more than one head.
  void serve(int c) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
      std::size_t end;
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
        if (n <= 0) {
          ::close(c);
          return;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      const std::string head = buffer.substr(0, end);
      // The 4 is the blank line's \r\n\r\n. A GET has no body, so whatever is left starts the next
      // request.
      buffer.erase(0, end + 4);
      // The spaces on both sides match the whole path in a line such as "GET /big HTTP/1.1".
      const std::size_t length = head.find(" /big ") != std::string::npos      ? kBig
                                 : head.find(" /medium ") != std::string::npos ? kMedium
                                                                               : 64;
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
      // Each body is a prefix of big_, so length must not exceed kBig.
      if (!send_all(c, answer.data(), answer.size()) || !send_all(c, big_.data(), length)) {
        ::close(c);
        return;
      }
    }
  }
  // send may accept just part of the data, so it is repeated from where it stopped. MSG_NOSIGNAL
  // turns a closed peer into an error instead of a signal that would end the process.
  static bool send_all(int c, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::send(c, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  std::string big_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<long> accepted_{0};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

// Counts the body text each stream delivers and notes when its first chunk and its end arrive.
class CountingSink : public norvu::ChannelSink {
 public:
  bool send(std::int64_t id, std::uint64_t, norvu::Json message) override {
    std::lock_guard lock(mutex_);
    auto& s = streams_[id];
    // Any other kind of message counts as the end of its stream.
    if (message["kind"] == "chunk") {
      // An empty chunk leaves bytes at 0, so the time is that of the first chunk with text in it.
      if (s.bytes == 0) s.first = Clock::now();
      // size() counts UTF-8 bytes, not characters, which is what makes the total comparable with
      // kBig.
      s.bytes += message["data"].get_ref<const std::string&>().size();
    } else {
      s.done = true;
      ++done_;
      changed_.notify_all();
    }
    return true;
  }
  // Waits for count ends since the last reset. The predicate is checked before sleeping, so ends
  // that arrived earlier are not missed.
  void wait(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ >= count; });
  }
  // Call it when the earlier streams have ended and before the next request: a late end would be
  // counted towards the new ones.
  void reset() {
    std::lock_guard lock(mutex_);
    streams_.clear();
    done_ = 0;
  }
  Clock::time_point first(std::int64_t id) {
    std::lock_guard lock(mutex_);
    return streams_[id].first;
  }
  std::size_t bytes(std::int64_t id) {
    std::lock_guard lock(mutex_);
    return streams_[id].bytes;
  }

 private:
  struct Stream {
    std::size_t bytes = 0;
    Clock::time_point first;
    bool done = false;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::int64_t, Stream> streams_;
  int done_ = 0;
};

// services is built from the members above it, so they have to stay declared before it.
struct Program {
  norvu::Runtime runtime;
  norvu::AppContext context;
  norvu::EventBus events;
  norvu::testing::QuietWindows windows;
  norvu::ManagedState state;
  norvu::AppServices services{context, state, events, runtime, windows};
  norvu::CommandTable table;
  std::shared_ptr<CountingSink> sink = std::make_shared<CountingSink>();
  std::uint64_t next_id = 1;

  Program() {
    state.http = std::move(*norvu::HttpState::create());
    norvu::register_http_commands(table);
  }
  // Releases the HTTP state while the runtime and the other members still exist.
  ~Program() { state.http.reset(); }

  // Uses one id for both the request and its channel and returns it, so the caller can look the
  // stream up in the sink. The result callback does nothing: completion is seen through the sink.
  std::int64_t request(const std::string& url) {
    const auto id = static_cast<std::int64_t>(next_id++);
    norvu::Json args = {
        {"request",
         {{"id", id}, {"method", "GET"}, {"url", url}, {"headers", norvu::Json::object()}, {"timeoutSecs", 60}}},
        {"onEvent", {{"__channel", id}}}};
    table.dispatch(
        "http_request", std::move(args), norvu::CallContext{&services, "main", sink}, [](norvu::CommandResult) {},
        runtime);
    return id;
  }
};

LocalServer* server;
Program* program;
std::map<std::string, double> seconds;   // per benchmark, the median wall time of one iteration
std::map<std::string, double> first_ms;  // and the median time to its first chunk

// libcurl's write callback. It must return the full byte count, or libcurl aborts the transfer.
std::size_t discard(char*, std::size_t size, std::size_t count, void* first) {
  auto* t = static_cast<Clock::time_point*>(first);
  // A zero time point means no data yet, so callers must hand in a value-initialised one.
  if (*t == Clock::time_point{}) *t = Clock::now();
  return size * count;
}

// The machine may be busy with other work: the median of the iterations shrugs off a disturbed one.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // With 9 values this is index 4, the middle one; an even count gives the upper of the two middle
  // values.
  return values[values.size() / 2];
}

void record(benchmark::State& state, const std::string& name, const std::vector<double>& each_s,
            const std::vector<double>& first_each_ms) {
  seconds[name] = median(each_s);
  // Benchmarks that pass no first-chunk times store 0 here.
  first_ms[name] = median(first_each_ms);
  state.counters["first_chunk_ms"] = first_ms[name];
}

void BM_CurlAlone50MB(benchmark::State& state) {
  // One handle serves all iterations, so its connection is kept and later iterations can skip the
  // connect.
  CURL* easy = curl_easy_init();
  std::vector<double> total, first;
  for (auto _ : state) {
    Clock::time_point first_at{};
    curl_easy_setopt(easy, CURLOPT_URL, server->url("/big").c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &first_at);
    const auto start = Clock::now();
    curl_easy_perform(easy);
    const auto end = Clock::now();
    total.push_back(std::chrono::duration<double>(end - start).count());
    first.push_back(std::chrono::duration<double, std::milli>(first_at - start).count());
  }
  curl_easy_cleanup(easy);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
  record(state, "50MB", total, first);
  // main looks the libcurl figures up under the .base names.
  seconds["50MB.base"] = seconds["50MB"];
  first_ms["50MB.base"] = first_ms["50MB"];
}

void BM_HttpRequest50MB(benchmark::State& state) {
  std::vector<double> total, first;
  for (auto _ : state) {
    program->sink->reset();
    const auto start = Clock::now();
    const auto id = program->request(server->url("/big"));
    program->sink->wait(1);
    const auto end = Clock::now();
    if (program->sink->bytes(id) != kBig) state.SkipWithError("short body");
    total.push_back(std::chrono::duration<double>(end - start).count());
    first.push_back(std::chrono::duration<double, std::milli>(program->sink->first(id) - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
  record(state, "50MB.norvu", total, first);
}

void BM_CurlAlone50Concurrent(benchmark::State& state) {
  CURLM* multi = curl_multi_init();
  std::vector<double> total;
  for (auto _ : state) {
    std::vector<CURL*> easies;
    // Sized up front because libcurl keeps pointers to the elements until the transfers finish.
    std::vector<Clock::time_point> firsts(50);
    const auto start = Clock::now();
    for (int i = 0; i < 50; ++i) {
      CURL* e = curl_easy_init();
      curl_easy_setopt(e, CURLOPT_URL, server->url("/medium").c_str());
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
      curl_easy_setopt(e, CURLOPT_WRITEDATA, &firsts[i]);
      curl_multi_add_handle(multi, e);
      easies.push_back(e);
    }
    // Starts at 1 to enter the loop; curl_multi_perform then sets it to the number of unfinished
    // transfers.
    int running = 1;
    while (running) {
      curl_multi_perform(multi, &running);
      // Sleeps until a socket is ready, for at most 100 ms, instead of spinning.
      if (running) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    total.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    // Runs after the time is taken, so clean-up is not in the recorded median. A handle has to
    // leave the multi handle before it is cleaned up.
    for (CURL* e : easies) {
      curl_multi_remove_handle(multi, e);
      curl_easy_cleanup(e);
    }
  }
  curl_multi_cleanup(multi);
  record(state, "concurrent.base", total, {});
}

void BM_HttpRequest50Concurrent(benchmark::State& state) {
  std::vector<double> total;
  for (auto _ : state) {
    program->sink->reset();
    const auto start = Clock::now();
    for (int i = 0; i < 50; ++i) program->request(server->url("/medium"));
    program->sink->wait(50);
    total.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  record(state, "concurrent", total, {});
}

void BM_HttpRequest100Sequential(benchmark::State& state) {
  std::vector<double> total;
  long connections = 0;
  for (auto _ : state) {
    const long before = server->accepted();
    const auto start = Clock::now();
    for (int i = 0; i < 100; ++i) {
      // Without a reset before each request, wait(1) would return at once on the previous
      // request's end.
      program->sink->reset();
      program->request(server->url("/small"));
      program->sink->wait(1);
    }
    total.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    // Keeps the last iteration's count: 0 if every request reused an older connection, 1 if one
    // was opened and then reused.
    connections = server->accepted() - before;
  }
  state.counters["connections"] = static_cast<double>(connections);
  record(state, "sequential", total, {});
}

// The iteration counts are fixed and odd, so each median is a time that was really measured.
BENCHMARK(BM_CurlAlone50MB)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();
BENCHMARK(BM_HttpRequest50MB)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();
BENCHMARK(BM_CurlAlone50Concurrent)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_HttpRequest50Concurrent)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_HttpRequest100Sequential)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Done before the server and runtime start their threads, as libcurl's global set-up should be.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // Declared before norvu and so destroyed after it: the server is still there while Program shuts
  // down.
  LocalServer local;
  Program norvu;
  server = &local;
  program = &norvu;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto ratio = [](const char* a, const char* b) {
    // contains keeps operator[] from adding entries; a benchmark that was filtered out gives 0.0.
    return seconds.contains(a) && seconds.contains(b) && seconds[b] > 0 ? seconds[a] / seconds[b] : 0.0;
  };
  std::printf(
      "connections opened for 100 sequential requests: %s\n",
      seconds.contains("sequential") ? "see the counter above (at most 1: an earlier one may be reused)" : "not run");
  if (first_ms.contains("50MB.norvu") && first_ms["50MB.base"] > 0)
    std::printf("ratio first chunk, 50 MB (http_request / libcurl, medians; goal 1.2): %.2f\n",
                first_ms["50MB.norvu"] / first_ms["50MB.base"]);
  std::printf("ratio throughput time, 50 MB (http_request / libcurl, medians; goal 1.25): %.2f\n",
              ratio("50MB.norvu", "50MB.base"));
  std::printf("ratio 50 concurrent streams (http_request / libcurl): %.2f\n", ratio("concurrent", "concurrent.base"));
  return 0;
}
