/*
 * Lower-cases application names with ICU and swaps in new sets of ignored names; when ICU reports
 * a failure, the name comes back unchanged.
 */
#include "micwatch/rule_state.h"

#include <unicode/ucasemap.h>

#include <memory>

namespace norvu {

std::string lower_case_name(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: the same mapping whatever language the desktop speaks (no Turkish dotless i).
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  if (U_FAILURE(status)) return std::string(name);
  // Lower-casing can lengthen the text. If the 16 spare bytes are not enough, the overflowing call
  // reports the length it needs and the second attempt uses it.
  std::string out(name.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // ICU does nothing when handed a failed status, so an overflow must be cleared before the
    // second attempt.
    status = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), name.data(),
                                                static_cast<int32_t>(name.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) return std::string(name);
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::string(name);
}

void RuleState::replace(const std::vector<std::string>& names) {
  std::set<std::string, std::less<>> fresh;
  for (const auto& name : names) fresh.insert(lower_case_name(name));
  // Declared after `fresh`, so the lock is released before the old set, which the swap leaves in
  // `fresh`, is destroyed.
  std::lock_guard lock(mutex_);
  ignored_.swap(fresh);
}

}  // namespace norvu
