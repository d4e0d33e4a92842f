/*
 * Carries one request from its checks through every redirect to a single end. Each hop sets up the
 * same libcurl handle anew; the header callback gathers the head and either publishes it or notes
 * a redirect, which end_hop() turns into the next hop. The body goes straight to a receiver if
 * there is one, otherwise into a bounded buffer that pauses the transfer when full. `mutex` guards
 * the outcome shared with other threads, and the first of failure or completion to be recorded
 * stands.
 */
#include "http/exchange.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <utility>

#include "http/client_core.h"

namespace norvu::http {

namespace {

constexpr int kMaxRedirects = 10;
constexpr std::string_view kBodyError = "error decoding response body";

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61). No byte outside
  // the letters lands in the range.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  // An empty name fails, as do spaces, colons and line breaks, which would change the shape of the
  // request line or header.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

// A field value may hold any byte but the control characters (horizontal tab aside).
bool is_field_value(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char ch) {
    // Unsigned, so that bytes from 0x80 up are not taken for negative values below 0x20. CR and LF
    // are refused, so a value cannot begin another header line.
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7F;
  });
}

// Compares header names without regard to case. The casts matter: tolower is undefined for
// negative values.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool has_header(const Headers& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return same_name(h.first, name); });
}

void remove_headers(Headers& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const auto& h) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return same_name(h.first, n); });
  });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

long clamp_ms(std::chrono::milliseconds d) {
  // libcurl works in milliseconds of a long and adds them to the clock; keep well inside that.
  constexpr long kMax = INT_MAX;
  // No limit is wanted here, but 0 would give libcurl's own default, so the largest value (almost
  // 25 days) stands for none.
  if (d.count() <= 0) return kMax;
  return static_cast<long>(std::min<std::int64_t>(d.count(), kMax));
}

// libcurl reads http_proxy only in lower case (an old guard for CGI programs); Norvu honours HTTP_PROXY
// as well, as a desktop program's users expect.
const char* upper_case_http_proxy() {
  // The lower-case variable wins even when empty; libcurl then reads it itself.
  if (std::getenv("http_proxy") != nullptr) return nullptr;
  const char* value = std::getenv("HTTP_PROXY");
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

// Turns a time-out into a deadline, with the clock's maximum for none. The time-out is compared
// with the room left before the addition, since a huge one would overflow the clock.
Clock::time_point saturating_deadline(Clock::time_point now, std::chrono::milliseconds d) {
  if (d.count() <= 0) return Clock::time_point::max();
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  if (d >= room) return Clock::time_point::max();
  return now + d;
}

Exchange::Exchange(std::weak_ptr<ClientCore> core, Request request, std::unique_ptr<Receiver> receiver)
    : core_(std::move(core)), request_(std::move(request)), receiver_(std::move(receiver)) {
  if (!url_admitted(request_.url)) {
    // Errors found here are only kept; start() reports them, so they reach the caller the same way
    // as a later failure.
    invalid_ = Error{ErrorKind::NotAllowed, url_not_allowed(request_.url)};
    return;
  }
  url_ = parse_url(request_.url);
  const bool headers_ok = std::all_of(request_.headers.begin(), request_.headers.end(), [](const auto& h) {
    return is_token(h.first) && is_field_value(h.second);
  });
  if (!url_ || !is_token(request_.method) || !headers_ok) {
    invalid_ = Error{ErrorKind::Builder, "builder error"};
    return;
  }
  easy_.reset(curl_easy_init());
  if (!easy_) invalid_ = Error{ErrorKind::Builder, "builder error"};
}

void Exchange::start() {
  const auto now = Clock::now();
  // Both deadlines count from here and are not set again for a redirect, so waiting in the queue
  // and all hops share them. They are set before submit(), after which the I/O thread may read
  // them.
  head_deadline_ = saturating_deadline(now, request_.head_timeout);
  total_deadline_ = saturating_deadline(now, request_.total_timeout);
  if (invalid_) {
    fail(*invalid_);
    return;
  }
  auto core = core_.lock();
  if (!core) {
    fail(Error{ErrorKind::Cancelled, "cancelled"});
    return;
  }
  core->submit(shared_from_this());
}

// Ends the exchange unless it has already ended, and only then asks the core to drop its handle.
// The exchange's lock is released before the core's is taken.
void Exchange::cancel() {
  {
    std::lock_guard lock(mutex);
    if (!fail_locked(Error{ErrorKind::Cancelled, "cancelled"})) return;
  }
  if (auto core = core_.lock()) core->remove(shared_from_this());
}

void Exchange::notify_locked() {
  ++version;
  // One wake-up per wait: the pieces that arrive before the consumer runs are read together.
  if (waiter != nullptr) std::exchange(waiter, nullptr)->cancel();
}

bool Exchange::fail(Error error) {
  std::lock_guard lock(mutex);
  return fail_locked(std::move(error));
}

// Records the first failure and returns whether this call ended the exchange; later failures, and
// those after a complete body, change nothing. The caller holds `mutex`.
bool Exchange::fail_locked(Error error) {
  if (failure || body_done) return false;
  failure = std::move(error);
  end_locked();
  return true;
}

void Exchange::end_locked() {
  notify_locked();
  // An empty `failure` means the body is complete. The receiver is called with `mutex` held, here
  // and for head and body, so its calls never overlap and none follows this one.
  if (receiver_) receiver_->on_end(failure);
}

Error Exchange::send_error() const {
  return Error{ErrorKind::Send, "error sending request for url (" + url_->text + ")"};
}

long Exchange::connects() const { return connects_; }

// Prepares the handle for the first request or the next hop, from `request_` and `url_` as the
// last redirect left them. False means the exchange has already failed and must not be handed to
// libcurl.
bool Exchange::begin_hop() {
  {
    std::lock_guard lock(mutex);
    if (failure) return false;
  }
  CURL* c = easy_.get();
  // Clears every option of the previous hop, so all of them are set again below.
  curl_easy_reset(c);
  hop_headers_.clear();
  hop_head_done_ = false;
  redirect_to_.reset();

  curl_easy_setopt(c, CURLOPT_URL, url_->text.c_str());
  curl_easy_setopt(c, CURLOPT_PRIVATE, this);
  // Keeps libcurl from using signals for time-outs, which do not work in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, so that each hop is admitted
  // A proxy's answer to CONNECT would otherwise reach header_line() as if it were the server's
  // head.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Exchange::on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Exchange::on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
  // Larger reads hand a fast body over in fewer pieces (each one a lock and perhaps a wake-up).
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReadSize);
  // libcurl's own 300 s connect limit would cut a long head time-out short.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, clamp_ms(request_.head_timeout));
  if (const char* proxy = upper_case_http_proxy(); proxy != nullptr && url_->scheme == "http")
    curl_easy_setopt(c, CURLOPT_PROXY, proxy);
  if (auto core = core_.lock()) {
    curl_easy_setopt(c, CURLOPT_USERAGENT, core->user_agent().c_str());
    if (core->has_extra_ca()) {
      curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &ClientCore::add_extra_ca);
      // The raw pointer holds for the transfer, as the core joins its I/O thread before it is
      // destroyed.
      curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, core.get());
    }
  }

  const std::string& method = request_.method;
  const auto& body = request_.body;
  if (method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (method == "GET" && !body) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    if (body) {
      // The size is given outright because the body may hold zero bytes, at which libcurl would
      // otherwise stop counting.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    }
    // Only replaces the method's word; whether a body is sent depends on the fields above. A
    // DELETE without a body goes out with none.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  curl_slist* list = nullptr;
  const auto append = [&list](const std::string& line) {
    if (auto* next = curl_slist_append(list, line.c_str())) list = next;
  };
  // "Name;" is libcurl's way to send a header with an empty value; "Name:" would remove the header
  // instead.
  for (const auto& [name, value] : request_.headers) append(value.empty() ? name + ";" : name + ": " + value);
  if (body && method != "HEAD") {
    // libcurl would add a form Content-Type and "Expect: 100-continue"; a body goes out as given.
    if (!has_header(request_.headers, "Content-Type")) append("Content-Type:");
    if (!has_header(request_.headers, "Expect")) append("Expect:");
  }
  // libcurl does not copy the list, so it is kept here until the next hop replaces it.
  header_list_.reset(list);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  return true;
}

// libcurl passes header lines and body pieces through these static functions. Any return other
// than the number of bytes given, the pause value aside, aborts the transfer.
std::size_t Exchange::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  return static_cast<Exchange*>(self)->header_line(std::string_view(data, size * count)) ;
}

std::size_t Exchange::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  return static_cast<Exchange*>(self)->body_piece(std::string_view(data, size * count));
}

// Takes one header line at a time and acts on the blank line that ends the head. Lines gathered
// before a new status line belong to an earlier head and are dropped.
std::size_t Exchange::header_line(std::string_view raw) {
  const std::string_view line = trim(raw);
  if (hop_head_done_) return raw.size();  // trailers after the body
  if (line.starts_with("HTTP/")) {
    hop_headers_.clear();
    return raw.size();
  }
  if (!line.empty()) {
    const auto colon = line.find(':');
    if (colon != std::string_view::npos)
      hop_headers_.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    return raw.size();
  }
  long status = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) {
    hop_headers_.clear();  // an interim answer (100 Continue); the real head follows
    return raw.size();
  }
  hop_head_done_ = true;
  // Other 3xx answers, such as 304, go to the caller as they are, and so does a redirect whose
  // Location is missing or cannot be resolved.
  const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  Head head{static_cast<std::uint16_t>(status), hop_headers_, url_->text};
  if (redirect) {
    if (auto location = head.header("Location")) {
      if (auto next = resolve_url(*url_, *location)) {
        // Counts the redirects already followed: ten pass, and the eleventh finds 10 here and
        // fails.
        if (redirects_ >= kMaxRedirects) {
          fail(Error{ErrorKind::Redirect, "error following redirect for url (" + url_->text + ")"});
          // Makes libcurl abort the hop; end_hop() then finds the failure already recorded and
          // leaves it alone.
          return 0;
        }
        if (!url_admitted(next->text)) {
          fail(Error{ErrorKind::NotAllowed, url_not_allowed(next->text)});
          return 0;
        }
        // Only noted here, as the handle is still in its transfer; end_hop() starts the next hop.
        follow_redirect(*next, status);
        return raw.size();
      }
    }
  }
  std::lock_guard lock(mutex);
  // Another thread may have cancelled since the hop began; the head is then not published.
  if (failure) return 0;
  this->head = std::move(head);
  notify_locked();
  if (receiver_) receiver_->on_head(*this->head);
  return raw.size();
}

void Exchange::follow_redirect(const ParsedUrl& next, long status) {
  ++redirects_;
  // A 303 turns everything but HEAD into GET; 301 and 302 do so only for POST; 307 and 308 keep
  // method and body. So a POST answered by 302 becomes a GET without a body, while a PUT stays a
  // PUT.
  const bool to_get = status == 303 ? request_.method != "HEAD" : (status <= 302 && request_.method == "POST");
  if (to_get) {
    request_.method = "GET";
    request_.body.reset();
    remove_headers(request_.headers, {"Content-Type", "Content-Length", "Content-Encoding", "Transfer-Encoding"});
  }
  // Credentials stay with the host and port they were given for. They leave `request_` itself, so
  // a later redirect back to the first host does not bring them back.
  if (next.host != url_->host || next.port != url_->port)
    remove_headers(request_.headers, {"Authorization", "Cookie", "Cookie2", "Proxy-Authorization", "WWW-Authenticate"});
  redirect_to_ = next;
}

std::size_t Exchange::body_piece(std::string_view piece) {
  if (redirect_to_ || !hop_head_done_) return piece.size();  // a redirect's own body is not wanted
  std::lock_guard lock(mutex);
  if (failure) return 0;
  if (receiver_) {
    // Straight on from the I/O thread; the receiver's own pace is the back-pressure.
    if (receiver_->on_body(piece)) return piece.size();
    // A receiver that refuses a piece still gets its on_end, with this error.
    fail_locked(Error{ErrorKind::Cancelled, "cancelled"});
    return 0;
  }
  // Tests what is already held, not what the piece would make of it, so the buffer can pass the
  // limit by up to one piece.
  if (body.size() >= kMaxBuffered) {
    // The reader is behind: libcurl hands this piece again once resume() is called.
    paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Only a body that has already streamed the full limit gets the large room; shorter ones grow as
  // they need.
  if (body.capacity() < body.size() + piece.size() && streamed_ >= kMaxBuffered) {
    // A long body: room for the most the reader may fall behind, so the buffer is not regrown (and
    // copied) piece by piece after each read.
    body.reserve(kMaxBuffered + piece.size());
  }
  streamed_ += piece.size();
  body.append(piece);
  notify_locked();
  return piece.size();
}

// For the I/O thread, without `mutex` held: libcurl may hand over the held piece inside this call,
// and body_piece() takes the lock.
void Exchange::resume() { curl_easy_pause(easy_.get(), CURLPAUSE_CONT); }

// Settles a hop libcurl has finished with. True means the handle is set up for the next hop and
// must be added again; the caller must have removed it first, since begin_hop() resets it.
bool Exchange::end_hop(CURLcode result) {
  long connects = 0;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK) connects_ += connects;
  // A redirect whose own transfer failed is not followed; with no head published, it ends below as
  // a send error.
  if (redirect_to_ && result == CURLE_OK) {
    url_ = std::move(redirect_to_);
    redirect_to_.reset();
    return begin_hop();
  }
  std::lock_guard lock(mutex);
  if (failure) return false;
  if (head && result == CURLE_OK) {
    body_done = true;
    end_locked();
  } else if (head) {
    fail_locked(Error{ErrorKind::Body, std::string(kBodyError)});
  } else {
    fail_locked(send_error());
  }
  return false;
}

// Ends the exchange if a deadline has passed, and returns true only if this call did so. With 10 s
// for the head and 60 s in all, no head by 10 s is a time-out, while a head at 3 s and a body
// still running at 60 s is a body error.
bool Exchange::check_deadlines(Clock::time_point now) {
  std::lock_guard lock(mutex);
  if (failure || body_done) return false;
  if (!head && now >= head_deadline_) return fail_locked(Error{ErrorKind::TimedOut, "timed out"});
  if (now >= total_deadline_) {
    return fail_locked(head ? Error{ErrorKind::Body, std::string(kBodyError)} : Error{ErrorKind::TimedOut, "timed out"});
  }
  return false;
}

Clock::time_point Exchange::next_deadline() {
  std::lock_guard lock(mutex);
  // Once the head is in, its deadline no longer counts, so the loop is not woken for it.
  return head ? total_deadline_ : std::min(head_deadline_, total_deadline_);
}

}  // namespace norvu::http
