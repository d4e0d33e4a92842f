#pragma once
#include <curl/curl.h>

#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <mutex>

#include "http/http_client.h"
#include "http/url.h"

namespace norvu::http {

class ClientCore;

using Clock = std::chrono::steady_clock;

// now + d, held at the clock's end instead of overflowing.
Clock::time_point saturating_deadline(Clock::time_point now, std::chrono::milliseconds d);

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The state of one request shared between its consumer (Response) and the client's I/O thread.
// Fields under `mutex` are shared; the rest belong to the I/O thread once the exchange is started.
class Exchange : public std::enable_shared_from_this<Exchange> {
 public:
  Exchange(std::weak_ptr<ClientCore> core, Request request, std::unique_ptr<Receiver> receiver = nullptr);

  void start();
  void cancel();

  // --- shared, under mutex ---
  std::mutex mutex;
  std::uint64_t version = 0;              // bumped on every change a consumer may wait for
  asio::steady_timer* waiter = nullptr;   // the consumer's wake-up, cancelled to wake it
  std::optional<Head> head;
  std::optional<Error> failure;           // how it ended, when it did not end well
  bool body_done = false;
  std::string body;                       // arrived, not yet read (without a receiver)
  bool paused = false;                    // the I/O thread stopped taking body bytes

  // --- I/O thread ---
  // Sets up the easy handle for the current hop; false when the exchange already ended.
  bool begin_hop();
  // The hop's transfer ended; true when a further hop was begun (the handle goes back to the multi).
  bool end_hop(CURLcode result);
  // Fails the exchange when a deadline has passed; true when it did.
  bool check_deadlines(Clock::time_point now);
  // When check_deadlines must next look.
  Clock::time_point next_deadline();
  void resume();  // lets a paused transfer go on
  CURL* easy() const { return easy_.get(); }
  std::shared_ptr<ClientCore> core() const { return core_.lock(); }
  long connects() const;

  static constexpr std::size_t kMaxBuffered = 1 << 20;
  static constexpr long kReadSize = 256 << 10;

 private:
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  std::size_t header_line(std::string_view line);
  std::size_t body_piece(std::string_view piece);

  // Ends the exchange with `error` unless it already ended. True when this call ended it.
  bool fail(Error error);
  bool fail_locked(Error error);
  void notify_locked();
  // The exchange ended (well when `failure` is empty): wakes the consumer, tells the receiver.
  void end_locked();
  void follow_redirect(const ParsedUrl& next, long status);
  Error send_error() const;

  std::weak_ptr<ClientCore> core_;
  Request request_;
  std::unique_ptr<Receiver> receiver_;  // under mutex
  std::optional<Error> invalid_;  // the request could not be built
  std::optional<ParsedUrl> url_;  // the current hop's URL
  std::unique_ptr<CURL, EasyDeleter> easy_;
  std::unique_ptr<curl_slist, SlistDeleter> header_list_;
  Clock::time_point head_deadline_ = Clock::time_point::max();
  Clock::time_point total_deadline_ = Clock::time_point::max();
  int redirects_ = 0;
  long connects_ = 0;
  // The hop's answer as it arrives.
  Headers hop_headers_;
  std::optional<ParsedUrl> redirect_to_;  // set once the hop's head says to follow it
  bool hop_head_done_ = false;
  std::size_t streamed_ = 0;  // body bytes taken so far
};

}  // namespace norvu::http
