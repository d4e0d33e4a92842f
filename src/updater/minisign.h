#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace norvu {

// A minisign public key (Ed25519).
struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};

  // `encoded` is the public key file (comment line and key line), Base64-encoded as a whole.
  static std::expected<MinisignKey, std::string> from_base64_file(std::string_view encoded);
  // The key file's own text.
  static std::expected<MinisignKey, std::string> from_file_text(std::string_view text);
};

// Checks `data` against a minisign signature file given Base64-encoded as a whole: the signature of the
// data (plain "Ed" or prehashed "ED") and the signature over the trusted comment.
std::expected<void, std::string> verify_minisign(const MinisignKey& key, std::string_view data,
                                                 std::string_view signature_base64);

// Strict standard Base64 (padding optional, no white space) to bytes.
std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace norvu
