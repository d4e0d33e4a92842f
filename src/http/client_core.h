#pragma once
#include <curl/curl.h>
#include <openssl/x509.h>

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/http_client.h"

namespace norvu::http {

class Exchange;

struct X509Deleter {
  void operator()(X509* c) const { X509_free(c); }
};

// The libcurl multi handle and the one thread that drives it. Other threads only queue work for it
// and wake it; every curl call on a started exchange happens on that thread.
class ClientCore {
 public:
  static std::expected<std::shared_ptr<ClientCore>, std::string> create(ClientOptions options);
  ~ClientCore();

  void submit(std::shared_ptr<Exchange> exchange);
  void remove(std::shared_ptr<Exchange> exchange);
  void resume(std::shared_ptr<Exchange> exchange);
  void shutdown();

  const std::string& user_agent() const { return options_.user_agent; }
  bool has_extra_ca() const { return !extra_ca_.empty(); }
  // Adds the extra certificate authorities to a TLS context libcurl is setting up.
  static CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* core);
  long connections_opened() const { return connections_.load(); }

 private:
  struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
  };
  ClientCore() = default;
  void run();
  void add(const std::shared_ptr<Exchange>& exchange);
  void drop(CURL* easy);

  ClientOptions options_;
  std::vector<std::unique_ptr<X509, X509Deleter>> extra_ca_;
  std::unique_ptr<CURLM, MultiDeleter> multi_;
  std::atomic<long> connections_{0};

  std::mutex mutex_;
  std::vector<std::shared_ptr<Exchange>> to_start_, to_remove_, to_resume_;
  bool stopping_ = false;
  bool stopped_ = false;
  std::thread io_;

  std::unordered_map<CURL*, std::shared_ptr<Exchange>> active_;  // I/O thread only
};

}  // namespace norvu::http
