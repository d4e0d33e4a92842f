/*
 * Reads the updater's settings from the "updater" object of the plugin configuration and trims
 * text by Unicode white space. ensure_update_key only answers whether a key that is not blank is
 * present, while read_updater_settings gathers key, endpoint and install mode and fails on an
 * unusable endpoint. Both let an environment variable replace the key when NORVU_TEST_HOOKS is
 * defined; without it test_override gives nullptr and the configuration alone counts.
 */
#include "updater/update_settings.h"

#include <cstdlib>

#include "app_context/app_context.h"

namespace norvu {

namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point that starts at `i` and its length; a broken sequence reads as one non-space byte.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // A stray continuation byte or a cut-off sequence advances by one byte, so the scans still move
  // on, and 0xFFFD is not white space, so trimming keeps such bytes.
  if (len == 0 || i + len > s.size()) return {0xFFFD, 1};
  // The mask keeps the payload bits of the leading byte. For E2 80 89 the length is 3 and E2
  // leaves 2; the next two bytes turn that into 0x80 and then 0x2009, which is a space.
  char32_t c = len == 1 ? b : (b & (0x7F >> len));
  for (std::size_t k = 1; k < len; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont >> 6) != 0x2) return {0xFFFD, 1};
    c = (c << 6) | (cont & 0x3F);
  }
  return {c, len};
}

// The pointer leads into context.plugins, so it holds only while that object is neither changed
// nor destroyed.
const Json* updater_object(const AppContext& context) {
  if (!context.plugins.is_object()) return nullptr;
  auto it = context.plugins.find("updater");
  if (it == context.plugins.end() || !it->is_object()) return nullptr;
  return &*it;
}

// The test build may point the updater at the stand-in and at a key made for the run.
const char* test_override(const char* name) {
#ifdef NORVU_TEST_HOOKS
  // A variable that is set but empty counts as not set.
  const char* value = std::getenv(name);
  if (value && *value) return value;
#endif
  (void)name;
  return nullptr;
}

}  // namespace

std::string trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [c, len] = decode_at(text, begin);
    if (!is_unicode_space(c)) break;
    begin += len;
  }
  // `end` moves past each character that is not a space, so inner spaces survive: for " a b "
  // begin is 1, end becomes 2 and then 4, and the result is "a b". A blank text leaves end equal
  // to begin and gives an empty string.
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    auto [c, len] = decode_at(text, i);
    i += len;
    if (!is_unicode_space(c)) end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

bool ensure_update_key(const AppContext& context) {
  if (const char* key = test_override("NORVU_TEST_UPDATE_PUBKEY")) return !trim_unicode_space(key).empty();
  const Json* updater = updater_object(context);
  if (!updater) return false;
  auto key = updater->find("pubkey");
  if (key == updater->end() || !key->is_string()) return false;
  return !trim_unicode_space(key->get_ref<const std::string&>()).empty();
}

std::expected<UpdaterSettings, std::string> read_updater_settings(const AppContext& context) {
  const Json* updater = updater_object(context);
  if (!updater) return std::unexpected(std::string("the updater has no settings"));
  UpdaterSettings settings;
  if (auto key = updater->find("pubkey"); key != updater->end() && key->is_string()) settings.pubkey = *key;
  if (const char* key = test_override("NORVU_TEST_UPDATE_PUBKEY")) settings.pubkey = key;
  settings.pubkey = trim_unicode_space(settings.pubkey);

  if (const char* base = test_override("NORVU_TEST_UPDATE_URL")) {
    std::string b = base;
    while (!b.empty() && b.back() == '/') b.pop_back();
    settings.endpoint = b + "/linux/latest.json";
  } else {
    // Only the first endpoint is used; later entries are ignored.
    auto endpoints = updater->find("endpoints");
    if (endpoints == updater->end() || !endpoints->is_array() || endpoints->empty() || !(*endpoints)[0].is_string())
      return std::unexpected(std::string("the updater has no endpoint"));
    settings.endpoint = (*endpoints)[0];
  }
  if (!settings.endpoint.starts_with("https://") && !settings.endpoint.starts_with("http://"))
    return std::unexpected("the updater endpoint is not an HTTP or HTTPS URL: " + settings.endpoint);

  // Stays in force unless the "linux" object holds a string "installMode"; a value of another type
  // is passed over without an error.
  settings.install_mode = "passive";
  if (auto linux_settings = updater->find("linux"); linux_settings != updater->end() && linux_settings->is_object())
    if (auto mode = linux_settings->find("installMode"); mode != linux_settings->end() && mode->is_string())
      settings.install_mode = *mode;
  return settings;
}

}  // namespace norvu
