/*
 * Turns JSON values into C++ types for command handlers and returns failures as text in
 * std::expected. Each conversion tests the JSON type before reading the value, so a wrong type
 * becomes a message instead of an exception. A conversion's error is only the reason; Args adds
 * the key and command through error(), which object() and channel() also use for the checks they
 * make themselves.
 */
#include "bridge/args.h"

#include <cmath>

namespace norvu {

// Scalars are quoted with their value, while arrays and objects are named by kind only: 5 where a
// string is due gives "invalid type: integer `5`, expected a string".
std::string type_mismatch(const Json& value, std::string_view expected) {
  std::string found;
  switch (value.type()) {
    case Json::value_t::null: found = "null"; break;
    case Json::value_t::boolean: found = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`"; break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: found = "integer `" + value.dump() + "`"; break;
    case Json::value_t::number_float: found = "floating point `" + value.dump() + "`"; break;
    case Json::value_t::string: found = "string " + value.dump(); break;
    case Json::value_t::array: found = "sequence"; break;
    case Json::value_t::object: found = "map"; break;
    default: found = "value"; break;
  }
  return "invalid type: " + found + ", expected " + std::string(expected);
}

namespace args_detail {

template <>
std::expected<std::string, std::string> convert<std::string>(const Json& v) {
  if (!v.is_string()) return std::unexpected(type_mismatch(v, "a string"));
  return v.get<std::string>();
}

template <>
std::expected<bool, std::string> convert<bool>(const Json& v) {
  if (!v.is_boolean()) return std::unexpected(type_mismatch(v, "a boolean"));
  return v.get<bool>();
}

template <>
std::expected<double, std::string> convert<double>(const Json& v) {
  // Integers pass too, so 3 is read as 3.0.
  if (!v.is_number()) return std::unexpected(type_mismatch(v, "f64"));
  return v.get<double>();
}

template <>
std::expected<std::int64_t, std::string> convert<std::int64_t>(const Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return std::unexpected("invalid value: integer `" + v.dump() + "`, expected i64");
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  if (v.is_number_float()) return std::unexpected(type_mismatch(v, "i64"));
  return std::unexpected(type_mismatch(v, "i64"));
}

template <>
std::expected<std::uint32_t, std::string> convert<std::uint32_t>(const Json& v) {
  // The sign is tested before the unsigned read, because -1 read as unsigned would wrap to a huge
  // number. 4294967296 fails the range test below, -1 gets the same wording further down, and 3.0
  // is a type mismatch.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    const auto n = v.get<std::uint64_t>();
    if (n > UINT32_MAX) return std::unexpected("invalid value: integer `" + v.dump() + "`, expected u32");
    return static_cast<std::uint32_t>(n);
  }
  if (v.is_number_integer())
    return std::unexpected("invalid value: integer `" + v.dump() + "`, expected u32");
  return std::unexpected(type_mismatch(v, "u32"));
}

template <>
std::expected<std::vector<std::string>, std::string> convert<std::vector<std::string>>(const Json& v) {
  if (!v.is_array()) return std::unexpected(type_mismatch(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  // The first item that is not a string ends the conversion, and the error describes that item
  // without its index. An empty array gives an empty vector.
  for (const auto& item : v) {
    if (!item.is_string()) return std::unexpected(type_mismatch(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

template <>
std::expected<Json, std::string> convert<Json>(const Json& v) {
  return v;
}

}  // namespace args_detail

// Arguments that are not an object count as having no keys. A key holding null is still found, so
// get() hands the null to the conversion instead of reporting the key missing. The pointer refers
// into the caller's JSON.
const Json* Args::find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::string Args::error(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

std::string Args::missing(std::string_view key) const {
  return error(key, "command " + command_ + " missing required key " + std::string(key));
}

std::expected<Json, std::string> Args::object(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  if (!value->is_object()) return std::unexpected(error(key, type_mismatch(*value, "a map")));
  return *value;
}

std::expected<Channel, std::string> Args::channel(std::string_view key, std::shared_ptr<ChannelSink> sink) const {
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  // The order matters: operator[] on a const object requires the key to exist, so contains() must
  // come first.
  if (!value->is_object() || !value->contains("__channel") || !(*value)["__channel"].is_number_integer())
    return std::unexpected(error(key, "expected a channel"));
  return Channel((*value)["__channel"].get<std::int64_t>(), std::move(sink));
}

}  // namespace norvu
