/*
 * Checks verify_minisign against signatures made by the minisign program, and the parsing of
 * public keys, the built-in one included. The fixture makes two key pairs once for the suite, and
 * SetUp parses the first pair's public key into `key` before each of its tests. The last two tests
 * use no fixture, so they run also where minisign is not installed.
 */
#include <gtest/gtest.h>

#include "app_context/app_context.h"
#include "signing.h"
#include "updater/update_settings.h"
#include "updater/minisign.h"

namespace norvu {
namespace {

using namespace testing;

class Minisign : public ::testing::Test {
 protected:
  // Making a pair starts a process, so both are shared by the suite's tests. A signature by
  // `theirs` is well formed and fails only because `key` comes from `ours`.
  static void SetUpTestSuite() {
    ours = new SigningKey;
    theirs = new SigningKey;
  }
  static void TearDownTestSuite() {
    delete ours;
    delete theirs;
  }
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so neither the parsing below nor the test body runs without a
    // key pair.
    if (!ours->ok() || !theirs->ok()) GTEST_SKIP() << "minisign is not installed";
    auto parsed = MinisignKey::from_base64_file(ours->pubkey());
    ASSERT_TRUE(parsed) << parsed.error();
    key = *parsed;
  }
  static SigningKey* ours;
  static SigningKey* theirs;
  MinisignKey key;
};
SigningKey* Minisign::ours = nullptr;
SigningKey* Minisign::theirs = nullptr;

// The explicit length keeps the zero byte in the middle, where a plain C string would end: 13
// characters of text, the bytes 0, 1 and 255, and the literal's own terminating zero make 17.
const std::string kPackage = std::string("norvu package\0\x01\xff", 17);

TEST_F(Minisign, AcceptsPrehashedAndLegacySignatures) {
  for (bool legacy : {false, true}) {
    auto verified = verify_minisign(key, kPackage, ours->sign(kPackage, legacy));
    EXPECT_TRUE(verified) << (legacy ? "Ed: " : "ED: ") << verified.error();
  }
}

TEST_F(Minisign, RefusesOtherKeysTamperedDataAndTamperedComments) {
  std::string tampered = kPackage;
  // Flips one bit of the last byte, here 0 to 1, and keeps the length.
  tampered.back() ^= 1;
  std::string raw = ours->sign_raw(kPackage, false, "timestamp:1 file:norvu-0.2.0.tar");
  std::string forged_comment = raw;
  // Swaps 11 characters for 11 others after signing. The package still matches its signature, so
  // only the check of the trusted comment can refuse this case.
  forged_comment.replace(forged_comment.find("norvu-0.2.0"), 11, "norvu-9.9.9");
  struct Case {
    const char* name;
    std::string data, signature, error;
  } cases[] = {
      {"another key", kPackage, theirs->sign(kPackage), "The signature was created with a different key than the one provided"},
      {"tampered package, prehashed", tampered, ours->sign(kPackage), "The signature verification failed"},
      {"tampered package, legacy", tampered, ours->sign(kPackage, true), "The signature verification failed"},
      {"tampered trusted comment", kPackage, testing::base64(forged_comment),
       "The trusted comment signature verification failed"},
      {"not Base64", kPackage, "%%%", "invalid signature: the signature is not Base64"},
      {"not a signature file", kPackage, testing::base64("hello\n"), "invalid signature: expected a minisign signature file"},
  };
  for (const auto& c : cases) {
    auto verified = verify_minisign(key, c.data, c.signature);
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error(), c.error) << c.name;
  }
}

TEST(MinisignKey, RefusesKeysThatAreNotMinisignEd25519Keys) {
  // The third text has the two-line shape of a key file, but its second line decodes to only two
  // bytes, too few for a key.
  for (std::string bad : {std::string("not base64!"), testing::base64("just one line"),
                          testing::base64("untrusted comment: x\nRWQ=\n"), std::string("")}) {
    EXPECT_FALSE(MinisignKey::from_base64_file(bad)) << bad;
  }
}

TEST(BuiltInUpdateKey, IsAMinisignKeyAndTheEndpointIsTheLinuxManifest) {
  auto ctx = make_app_context(page_assets, builtin_config);
  ASSERT_TRUE(ctx) << ctx.error();
  const auto& updater = ctx->plugins["updater"];
  EXPECT_TRUE(ensure_update_key(*ctx));
  auto key = MinisignKey::from_base64_file(updater["pubkey"].get<std::string>());
  EXPECT_TRUE(key) << key.error();
  // ASSERT, since the lines below index the first endpoint.
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  EXPECT_TRUE(updater["endpoints"][0].get<std::string>().starts_with("https://"));
  EXPECT_TRUE(updater["endpoints"][0].get<std::string>().ends_with("/linux/latest.json"));
  EXPECT_EQ(updater["linux"]["installMode"], "passive");
}

}  // namespace
}  // namespace norvu
