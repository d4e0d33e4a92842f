/*
 * Checks for a newer version and downloads its package, with the network behind UpdateFetch. make
 * parses the running version and the key once, so the other methods work with values already known
 * to be well formed. check turns the manifest into an offer or an empty result, and download takes
 * such an offer and returns bytes only after verify has accepted them. Failures travel as error
 * texts in std::expected, without a retry.
 */
#include "updater/updater.h"

#include <map>

namespace norvu {

namespace {

const char* reason_phrase(int status) {
  // Built once, on the first call. The phrases are string literals, so the returned pointer stays
  // valid for the whole run.
  static const std::map<int, const char*> phrases = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non Authoritative Information"},
      {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
      {208, "Already Reported"}, {226, "IM Used"}, {300, "Multiple Choices"}, {301, "Moved Permanently"},
      {302, "Found"}, {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"},
      {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"},
      {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
      {406, "Not Acceptable"}, {407, "Proxy Authentication Required"}, {408, "Request Timeout"},
      {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"},
      {413, "Payload Too Large"}, {414, "URI Too Long"}, {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"}, {417, "Expectation Failed"}, {418, "I'm a teapot"},
      {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"},
      {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
      {510, "Not Extended"}, {511, "Network Authentication Required"}};
  auto it = phrases.find(status);
  return it == phrases.end() ? nullptr : it->second;
}

}  // namespace

std::string status_with_reason(int status) {
  const char* phrase = reason_phrase(status);
  return std::to_string(status) + " " + (phrase ? phrase : "<unknown status code>");
}

// Fails on an unreadable running version first and on an unreadable key second, so no half-filled
// Updater is handed out. `fetch` must not be null, as check and download call through it without a
// test.
std::expected<Updater, std::string> Updater::make(const UpdaterSettings& settings, std::string_view running_version,
                                                  std::shared_ptr<UpdateFetch> fetch, UpdateLimits limits) {
  Updater updater;
  auto running = SemVer::parse(running_version);
  if (!running) return std::unexpected(running.error());
  auto key = MinisignKey::from_base64_file(settings.pubkey);
  if (!key) return std::unexpected(key.error());
  updater.settings_ = settings;
  updater.running_ = std::move(*running);
  updater.key_ = *key;
  updater.fetch_ = std::move(fetch);
  updater.limits_ = limits;
  return updater;
}

// The result has three cases: an error, an empty optional when there is nothing to install, or an
// offer. The coroutine uses members across its suspension, so the Updater must outlive it.
boost::asio::awaitable<std::expected<std::optional<UpdateOffer>, std::string>> Updater::check() const {
  // A named request: GCC 12 destroys a braced temporary inside co_await twice.
  FetchRequest request{settings_.endpoint, "application/json", limits_.manifest_total, limits_.stall,
                       limits_.manifest_bytes};
  auto response = co_await fetch_->get(std::move(request));
  if (!response) co_return std::unexpected(response.error());
  if (response->status < 200 || response->status > 299) co_return std::unexpected(std::string(kManifestFailed));
  // 204 lies inside the accepted range but carries no body, so it has to be answered before the
  // manifest is parsed.
  if (response->status == 204) co_return std::optional<UpdateOffer>{};
  auto offer = parse_manifest(response->body);
  if (!offer) co_return std::unexpected(offer.error());
  // Equal or older versions are never offered: no downgrades.
  if (compare_precedence(offer->parsed, running_) <= 0) co_return std::optional<UpdateOffer>{};
  // With 1.2.0 running, 1.2.1 gets here; 1.2.0-rc.1 compares as -1 and 1.2.0+b2 as 0, so both end
  // above with no offer.
  co_return std::optional<UpdateOffer>(std::move(*offer));
}

// `offer` is held by reference and read again after the fetch, for its signature, so the caller
// must keep it alive until the download ends.
boost::asio::awaitable<std::expected<std::string, std::string>> Updater::download(const UpdateOffer& offer) const {
  FetchRequest request{offer.url, "application/octet-stream", limits_.package_total, limits_.stall,
                       limits_.package_bytes};
  auto response = co_await fetch_->get(std::move(request));
  if (!response) co_return std::unexpected(response.error());
  if (response->status < 200 || response->status > 299)
    co_return std::unexpected("`Download request failed with status: " + status_with_reason(response->status) + "`");
  // Must come before the move below, which empties the body. On failure the bytes are dropped with
  // the response, and the caller sees only the error.
  if (auto ok = verify(response->body, offer); !ok) co_return std::unexpected(ok.error());
  co_return std::move(response->body);
}

// Needs no network, so a package held in memory can be checked again at any later time.
std::expected<void, std::string> Updater::verify(std::string_view bytes, const UpdateOffer& offer) const {
  return verify_minisign(key_, bytes, offer.signature);
}

}  // namespace norvu
