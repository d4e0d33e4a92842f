/*
 * Checks minisign signatures with libsodium. Key and signature files arrive Base64-encoded as a
 * whole, and their inner lines are Base64 again, so decode_base64 runs once for the file and once
 * per data line. A MinisignKey is built first and then passed to verify_minisign, which compares
 * key ids, checks the signature over the data, and finally checks the one over the trusted
 * comment. Success means that both signatures held.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace norvu {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The views point into `text`, which must outlive them. Blank lines are kept so that line
// positions hold, but a final newline adds no extra line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// sodium_init returns 1 when the library is already initialised, so repeated calls are fine and
// only a negative result is a failure.
bool ensure_sodium() { return sodium_init() >= 0; }

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  if (!ensure_sodium()) return std::unexpected("the crypto library could not start");
  // The extra 3 bytes cover the group that the division cuts off: 6 unpadded characters decode to
  // 4 bytes, and the buffer has 6 / 4 * 3 + 3 = 6.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // When given an end pointer, the decoder stops at a foreign character and still reports success,
  // so the end must be compared with the end of the text. No characters are ignored, so a stray
  // line break makes the text invalid.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    // Unpadded input is standard too; retry in that variant before refusing.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
        end != text.data() + text.size())
      return std::unexpected("invalid Base64");
  }
  out.resize(len);
  return out;
}

std::expected<MinisignKey, std::string> MinisignKey::from_base64_file(std::string_view encoded) {
  auto text = decode_base64(encoded);
  if (!text) return std::unexpected("invalid public key: the key is not Base64");
  return from_file_text(*text);
}

std::expected<MinisignKey, std::string> MinisignKey::from_file_text(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted))
    return std::unexpected("invalid public key: expected a comment line and a key line");
  auto raw = decode_base64(lines[1]);
  // 42 bytes are the 2-byte algorithm mark, the 8-byte key id and the 32-byte public key, which
  // gives the offsets 2 and 10 used below.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
    return std::unexpected("invalid public key: the key line is not an Ed25519 minisign key");
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.public_key.data(), raw->data() + 10, 32);
  return key;
}

std::expected<void, std::string> verify_minisign(const MinisignKey& key, std::string_view data,
                                                 std::string_view signature_base64) {
  if (!ensure_sodium()) return std::unexpected("the crypto library could not start");
  auto file = decode_base64(signature_base64);
  if (!file) return std::unexpected("invalid signature: the signature is not Base64");
  auto lines = lines_of(*file);
  // The four lines are an untrusted comment, the signature, the trusted comment and the signature
  // over that comment. Checking the count first makes the indexing valid; further lines are
  // ignored.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return std::unexpected("invalid signature: expected a minisign signature file");
  auto sig = decode_base64(lines[1]);
  // 74 bytes are the 2-byte algorithm mark, the 8-byte key id and the 64-byte Ed25519 signature.
  if (!sig || sig->size() != 74) return std::unexpected("invalid signature: the signature line is malformed");
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES)
    return std::unexpected("invalid signature: the trusted comment signature is malformed");

  const std::string_view algorithm(sig->data(), 2);
  // "ED" means that the signature covers a BLAKE2b hash of the data, "Ed" that it covers the data
  // itself. Case matters, as the two marks differ in nothing else.
  const bool prehashed = algorithm == "ED";
  if (!prehashed && algorithm != "Ed") return std::unexpected("invalid signature: unsupported signature algorithm");
  // A differing id gets its own message, which tells a wrong key from altered data. A matching id
  // proves nothing yet; the signature checks decide.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return std::unexpected("The signature was created with a different key than the one provided");

  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  int rc;
  if (prehashed) {
    // The digest must have the full 64 bytes that minisign signs; a shorter BLAKE2b output is a
    // different hash, not a prefix of this one.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    rc = crypto_sign_verify_detached(signature, digest, sizeof digest, key.public_key.data());
  } else {
    rc = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                     key.public_key.data());
  }
  if (rc != 0) return std::unexpected("The signature verification failed");

  // The trusted comment is signed together with the data signature, so neither can be swapped.
  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The signed message is the 64 raw signature bytes followed by the comment without its "trusted
  // comment: " prefix, so a 6-character comment gives 70 bytes.
  std::string signed_comment(sig->data() + 10, crypto_sign_BYTES);
  signed_comment.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.public_key.data()) != 0)
    return std::unexpected("The trusted comment signature verification failed");
  return {};
}

}  // namespace norvu
