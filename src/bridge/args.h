#pragma once
#include "text/json.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/events.h"

namespace norvu {

// Reads one command's arguments from the page's JSON object and words the errors the page sees:
// "invalid args `<key>` for command `<command>`: <reason>".
class Args {
 public:
  Args(const Json& object, std::string_view command) : object_(object), command_(command) {}

  template <class T>
  std::expected<T, std::string> get(std::string_view key) const;

  // An argument that may be absent or null.
  template <class T>
  std::expected<std::optional<T>, std::string> optional(std::string_view key) const;

  // A record argument, handed over as JSON after its presence is checked; `check` reads its fields.
  std::expected<Json, std::string> object(std::string_view key) const;

  // A channel argument written {"__channel": <id>}.
  std::expected<Channel, std::string> channel(std::string_view key, std::shared_ptr<ChannelSink> sink) const;

  // The error text for `key` with a reason of the caller's.
  std::string error(std::string_view key, std::string_view reason) const;
  std::string missing(std::string_view key) const;

 private:
  const Json* find(std::string_view key) const;
  const Json& object_;
  std::string command_;
};

// How the JSON reader words a value of the wrong type: "invalid type: string \"yes\", expected a boolean".
std::string type_mismatch(const Json& value, std::string_view expected);

namespace args_detail {
// Converts one JSON value; the error is the reason part of the "invalid args" text.
template <class T>
std::expected<T, std::string> convert(const Json& value);
template <> std::expected<std::string, std::string> convert<std::string>(const Json&);
template <> std::expected<bool, std::string> convert<bool>(const Json&);
template <> std::expected<double, std::string> convert<double>(const Json&);
template <> std::expected<std::int64_t, std::string> convert<std::int64_t>(const Json&);
template <> std::expected<std::uint32_t, std::string> convert<std::uint32_t>(const Json&);
template <> std::expected<std::vector<std::string>, std::string> convert<std::vector<std::string>>(const Json&);
template <> std::expected<Json, std::string> convert<Json>(const Json&);
}  // namespace args_detail

// One field of a record argument; the error is a reason ("missing field `serverUrl`" or a type mismatch)
// for Args::error.
template <class T>
std::expected<T, std::string> record_field(const Json& record, std::string_view name) {
  auto it = record.find(name);
  if (it == record.end()) return std::unexpected("missing field `" + std::string(name) + "`");
  return args_detail::convert<T>(*it);
}

template <class T>
std::expected<T, std::string> Args::get(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  auto converted = args_detail::convert<T>(*value);
  if (!converted) return std::unexpected(error(key, converted.error()));
  return converted;
}

template <class T>
std::expected<std::optional<T>, std::string> Args::optional(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<T>{};
  auto converted = args_detail::convert<T>(*value);
  if (!converted) return std::unexpected(error(key, converted.error()));
  return std::optional<T>(std::move(*converted));
}

}  // namespace norvu
