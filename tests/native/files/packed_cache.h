/*
 * Helpers for tests that need a packed cache file: text is compressed to gzip with libdeflate,
 * then written as base64.
 */
#pragma once
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screenshot_encoding.h"

namespace norvu::testing {

inline std::string gzip(std::string_view text, int level = 9) {
  libdeflate_compressor* packer = libdeflate_alloc_compressor(level);
  // The bound is the largest size the result can have. The call below returns the real length, or
  // 0 on failure, and the resize cuts the string to it.
  std::string out(libdeflate_gzip_compress_bound(packer, text.size()), '\0');
  out.resize(libdeflate_gzip_compress(packer, text.data(), text.size(), out.data(), out.size()));
  libdeflate_free_compressor(packer);
  EXPECT_FALSE(out.empty());
  return out;
}

inline std::string base64_of(std::string_view bytes) {
  return base64_encode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// As the page keeps a cache file: gzip, as base64.
inline std::string packed(std::string_view text) { return base64_of(gzip(text)); }

}  // namespace norvu::testing
