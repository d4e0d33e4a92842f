/*
 * Drives the HTTP exchanges from one I/O thread over a libcurl multi handle. Callers on other
 * threads put exchanges into three queues under `mutex_` and wake the poll; each round of the loop
 * swaps the queues out, lets libcurl work, then settles finished hops and passed deadlines.
 * `active_` owns an exchange for as long as libcurl holds its handle. Once stopping begins, the
 * loop ends and cancels what is left.
 */
#include "http/client_core.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <pthread.h>

#include <algorithm>

#include "http/exchange.h"

namespace norvu::http {

namespace {

// Reads certificates until the PEM reader returns null, as it does at the end of the file; a file
// that yields none is an error.
std::expected<std::vector<std::unique_ptr<X509, X509Deleter>>, std::string> read_ca_file(const std::string& path) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.c_str(), "r"), &BIO_free);
  if (!bio) return std::unexpected("cannot read the CA file " + path);
  std::vector<std::unique_ptr<X509, X509Deleter>> certs;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) certs.emplace_back(cert);
  ERR_clear_error();  // the read that ends the loop leaves "no start line" behind
  if (certs.empty()) return std::unexpected("no certificate in the CA file " + path);
  return certs;
}

}  // namespace

std::expected<std::shared_ptr<ClientCore>, std::string> ClientCore::create(ClientOptions options) {
  // The static makes libcurl's process-wide setup run once, even with several threads here; a
  // failure is kept and returned to later callers too.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(global)));
  std::shared_ptr<ClientCore> core(new ClientCore());
  core->options_ = std::move(options);
  if (core->options_.extra_ca_file) {
    auto certs = read_ca_file(*core->options_.extra_ca_file);
    if (!certs) return std::unexpected(certs.error());
    core->extra_ca_ = std::move(*certs);
  }
  core->multi_.reset(curl_multi_init());
  if (!core->multi_) return std::unexpected("cannot create the transfer handle");
  try {
    // Started last, since run() uses `multi_` at once. The thread holds only a raw pointer, so the
    // destructor must join it before the members go.
    core->io_ = std::thread([raw = core.get()] {
      pthread_setname_np(pthread_self(), "norvu-http");
      raw->run();
    });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("cannot start the I/O thread: ") + e.what());
  }
  return core;
}

ClientCore::~ClientCore() { shutdown(); }

CURLcode ClientCore::add_extra_ca(CURL*, void* ssl_ctx, void* data) {
  auto* core = static_cast<ClientCore*>(data);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  // The store takes its own reference, so `extra_ca_` still owns each certificate for the next TLS
  // context.
  for (const auto& cert : core->extra_ca_) X509_STORE_add_cert(store, cert.get());
  ERR_clear_error();  // a certificate already in the store is no failure
  return CURLE_OK;
}

void ClientCore::submit(std::shared_ptr<Exchange> exchange) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      to_start_.push_back(std::move(exchange));
      exchange = nullptr;
    }
  }
  if (exchange) {
    // Still set only when the core is stopping. Cancelled outside the lock, because cancel() leads
    // to remove(), which takes `mutex_` itself.
    exchange->cancel();
    return;
  }
  curl_multi_wakeup(multi_.get());
}

void ClientCore::remove(std::shared_ptr<Exchange> exchange) {
  {
    std::lock_guard lock(mutex_);
    // Nothing to queue: the end of run() takes every active handle out anyway.
    if (stopping_) return;
    to_remove_.push_back(std::move(exchange));
  }
  curl_multi_wakeup(multi_.get());
}

void ClientCore::resume(std::shared_ptr<Exchange> exchange) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    to_resume_.push_back(std::move(exchange));
  }
  curl_multi_wakeup(multi_.get());
}

void ClientCore::shutdown() {
  {
    std::lock_guard lock(mutex_);
    // A second call returns before the join, so the destructor does nothing after an explicit
    // shutdown.
    if (stopped_) return;
    stopping_ = true;
    stopped_ = true;
  }
  curl_multi_wakeup(multi_.get());
  if (io_.joinable()) io_.join();
}

void ClientCore::add(const std::shared_ptr<Exchange>& exchange) {
  // False when the exchange was cancelled while it waited in the queue; it then never becomes
  // active.
  if (!exchange->begin_hop()) return;
  active_[exchange->easy()] = exchange;
  curl_multi_add_handle(multi_.get(), exchange->easy());
}

void ClientCore::drop(CURL* easy) {
  auto it = active_.find(easy);
  if (it == active_.end()) return;
  auto exchange = std::move(it->second);
  active_.erase(it);
  // The local pointer keeps the exchange, and with it the handle, alive until libcurl has let go
  // of it.
  curl_multi_remove_handle(multi_.get(), easy);
  connections_ += exchange->connects();
}

void ClientCore::run() {
  for (;;) {
    std::vector<std::shared_ptr<Exchange>> starts, removals, resumes;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      starts.swap(to_start_);
      removals.swap(to_remove_);
      resumes.swap(to_resume_);
    }
    // An exchange started and cancelled before this round is not active yet, so drop() finds
    // nothing; add() then sees its failure and skips it.
    for (auto& ex : removals) drop(ex->easy());
    for (auto& ex : starts) add(ex);
    for (auto& ex : resumes)
      if (active_.contains(ex->easy())) ex->resume();

    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // Copied out first: removing the handle makes `msg` invalid.
      CURL* easy = msg->easy_handle;
      const CURLcode result = msg->data.result;
      auto it = active_.find(easy);
      if (it == active_.end()) continue;
      auto exchange = it->second;
      curl_multi_remove_handle(multi_.get(), easy);
      if (exchange->end_hop(result)) {
        curl_multi_add_handle(multi_.get(), easy);  // the next hop of a redirect
      } else {
        active_.erase(easy);
        connections_ += exchange->connects();
      }
    }

    const auto now = Clock::now();
    auto next = Clock::time_point::max();
    // Gathered first, as drop() erases from the map this loop walks.
    std::vector<CURL*> expired;
    for (auto& [easy, exchange] : active_) {
      if (exchange->check_deadlines(now)) expired.push_back(easy);
      else next = std::min(next, exchange->next_deadline());
    }
    for (CURL* easy : expired) drop(easy);

    long curl_wait = -1;
    curl_multi_timeout(multi_.get(), &curl_wait);
    // With nothing in flight the thread sleeps until a request or shutdown wakes it, so an idle program
    // is not woken every second for nothing.
    const long longest = active_.empty() ? 60'000L : 1000L;
    long wait = curl_wait < 0 ? longest : std::min(curl_wait, longest);
    if (next != Clock::time_point::max()) {
      // Rounded up so the poll does not wake just short of the deadline: 50.3 ms left gives 51. A
      // deadline already past gives a negative count, clamped to 0.
      const auto until = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
      wait = std::clamp<long>(until, 0, wait);
    }
    if (expired.empty()) curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait), nullptr);
  }
  // Nothing runs any more: every exchange that has not ended is cancelled.
  std::vector<std::shared_ptr<Exchange>> left;
  {
    std::lock_guard lock(mutex_);
    // Complete, since submit() queues nothing once `stopping_` is set.
    left.swap(to_start_);
  }
  for (auto& [easy, exchange] : active_) {
    curl_multi_remove_handle(multi_.get(), easy);
    left.push_back(exchange);
  }
  active_.clear();
  for (auto& ex : left) ex->cancel();
}

}  // namespace norvu::http
