/*
 * Reads the requested shortcuts from JSON and registers them with the hot-key facility.
 * parse_bindings is all or nothing: the first bad item ends it with an error and no partial list.
 * apply_interview_shortcuts instead carries on past a key it cannot take and reports the action.
 * It remembers nothing itself, so the caller must keep the returned map and pass it as `previous`
 * next time, or those keys are not released.
 */
#include "interview_shortcuts/interview_bindings.h"

#include <array>
#include <string_view>

#include "bridge/args.h"

namespace norvu {
namespace {

constexpr std::array<std::string_view, 7> kActions = {
    "toggleInterview", "interviewScreen",    "interviewSolve",           "interviewLength",
    "interviewRedo",   "interviewMoreSolid", "interviewMoreTransparent",
};

std::expected<std::optional<std::string>, std::string> read_key(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return std::unexpected(type_mismatch(value, "a string or null"));
  return std::optional<std::string>(value.get<std::string>());
}

std::expected<Binding, std::string> read_binding(const Json& item) {
  if (item.is_object()) {
    auto action = item.find("action");
    if (action == item.end()) return std::unexpected("missing field `action`");
    if (!action->is_string()) return std::unexpected(type_mismatch(*action, "a string"));
    Binding binding{action->get<std::string>(), std::nullopt};
    // An absent key and a null one both leave the binding without a key; the pair form needs an
    // explicit null.
    if (auto key = item.find("key"); key != item.end()) {
      auto read = read_key(*key);
      if (!read) return std::unexpected(read.error());
      binding.key = std::move(*read);
    }
    return binding;
  }
  if (item.is_array()) {
    if (item.size() != 2)
      return std::unexpected("invalid length " + std::to_string(item.size()) + ", expected a tuple of size 2");
    if (!item[0].is_string()) return std::unexpected(type_mismatch(item[0], "a string"));
    auto key = read_key(item[1]);
    if (!key) return std::unexpected(key.error());
    return Binding{item[0].get<std::string>(), std::move(*key)};
  }
  return std::unexpected(type_mismatch(item, "struct Binding"));
}

}  // namespace

bool is_interview_action(const std::string& action) {
  for (std::string_view known : kActions)
    if (action == known) return true;
  return false;
}

std::expected<std::vector<Binding>, std::string> parse_bindings(const Json& value) {
  if (!value.is_array()) return std::unexpected(type_mismatch(value, "a sequence"));
  std::vector<Binding> bindings;
  bindings.reserve(value.size());
  for (const auto& item : value) {
    auto binding = read_binding(item);
    if (!binding) return std::unexpected(binding.error());
    bindings.push_back(std::move(*binding));
  }
  return bindings;
}

AppliedShortcuts apply_interview_shortcuts(HotKeyFacility& facility, const std::map<HotKey, std::string>& previous,
                                           const std::vector<Binding>& bindings) {
  // Releasing comes first so that a key can be kept, or moved to another action, by the new
  // bindings.
  for (const auto& [key, action] : previous) facility.unregister_hotkey(key);
  AppliedShortcuts out;
  for (const auto& binding : bindings) {
    if (!is_interview_action(binding.action) || !binding.key) continue;
    auto key = parse_accelerator(*binding.key);
    // When two actions ask for the same key, the first keeps it and the second is listed as failed
    // without asking the facility again.
    if (!key || out.registered.contains(*key) || !facility.register_hotkey(*key)) {
      out.failed.push_back(binding.action);
      continue;
    }
    out.registered.emplace(*key, binding.action);
  }
  return out;
}

}  // namespace norvu
