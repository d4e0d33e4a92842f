/*
 * Converts the page's JSON request record into typed values and words the errors.
 * read_page_request goes through the fields in a fixed order, stops at the first ill-typed one and
 * reports a missing one only at the end. timeout_base later turns the seconds into limits that
 * cannot overflow.
 */
#include "http/request_args.h"

#include <algorithm>

#include "bridge/args.h"

namespace norvu {

std::expected<std::uint64_t, std::string> read_u64(const Json& value) {
  // Unsigned values are read first, since the upper half of their range does not fit the signed
  // type used below. A signed value passes when it is not negative; -1 gets the integer message,
  // and a fraction or a string the type mismatch.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  if (value.is_number_integer()) return std::unexpected("invalid value: integer `" + value.dump() + "`, expected u64");
  return std::unexpected(type_mismatch(value, "u64"));
}

std::chrono::milliseconds timeout_base(std::uint64_t timeout_secs, std::uint64_t factor) {
  constexpr std::uint64_t kMaxMs = static_cast<std::uint64_t>(std::chrono::milliseconds::max().count());
  const std::uint64_t secs = std::max<std::uint64_t>(timeout_secs, 5);
  // Dividing the limit instead of multiplying the seconds keeps the test itself from wrapping;
  // `factor` must not be zero. For 2 seconds and factor 4, secs becomes 5 and the result is 20000
  // ms.
  if (secs > kMaxMs / 1000 / factor) return std::chrono::milliseconds::max();
  return std::chrono::milliseconds(static_cast<std::int64_t>(secs * 1000 * factor));
}

namespace {

std::expected<http::Headers, std::string> read_headers(const Json& value) {
  if (!value.is_object()) return std::unexpected(type_mismatch(value, "a map"));
  http::Headers headers;
  for (const auto& [name, field] : value.items()) {
    if (!field.is_string()) return std::unexpected(type_mismatch(field, "a string"));
    headers.emplace_back(name, field.get<std::string>());
  }
  return headers;
}

}  // namespace

std::expected<PageRequest, std::string> read_page_request(const Json& record) {
  // An ill-typed field is reported before a missing one, as the JSON reader does.
  PageRequest request;
  const auto find = [&](const char* key) -> const Json* {
    auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
  };
  // Keeps just the first absent field. A record without "url" whose "timeoutSecs" is a text is
  // reported for the text; once that is corrected, "url" is named.
  const char* missing = nullptr;
  const auto need = [&](const char* key) {
    const Json* v = find(key);
    if (v == nullptr && missing == nullptr) missing = key;
    return v;
  };
  if (const Json* v = need("id")) {
    auto id = read_u64(*v);
    if (!id) return std::unexpected(id.error());
    request.id = *id;
  }
  if (const Json* v = need("method")) {
    auto method = args_detail::convert<std::string>(*v);
    if (!method) return std::unexpected(method.error());
    request.method = std::move(*method);
  }
  if (const Json* v = need("url")) {
    auto url = args_detail::convert<std::string>(*v);
    if (!url) return std::unexpected(url.error());
    request.url = std::move(*url);
  }
  if (const Json* v = need("headers")) {
    auto headers = read_headers(*v);
    if (!headers) return std::unexpected(headers.error());
    request.headers = std::move(*headers);
  }
  // The one optional field: absent and null both mean no body, while an empty string is kept as a
  // body of zero bytes.
  if (const Json* v = find("body"); v != nullptr && !v->is_null()) {
    auto body = args_detail::convert<std::string>(*v);
    if (!body) return std::unexpected(body.error());
    request.body = std::move(*body);
  }
  if (const Json* v = need("timeoutSecs")) {
    auto secs = read_u64(*v);
    if (!secs) return std::unexpected(secs.error());
    request.timeout_secs = *secs;
  }
  if (missing != nullptr) return std::unexpected("missing field `" + std::string(missing) + "`");
  return request;
}

}  // namespace norvu
