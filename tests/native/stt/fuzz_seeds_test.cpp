#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace norvu {
namespace {

// Under the sanitizers, random damage to real frames must never make the reader misbehave; the fuzz target
// explores further where the compiler supports libFuzzer.
TEST(TranscriptFuzzSeeds, DamagedFramesAreHandled) {
  const std::vector<std::string> seeds = {
      R"({"type":"Results","channel":{"alternatives":[{"transcript":"hi","words":[]}]},"is_final":true})",
      R"({"type":"Metadata","request_id":"x","channels":1})",
      R"({"a":[[[[[[[[[[{}]]]]]]]]]],"type":"Results","channel":null})",
  };
  std::mt19937 random(7);
  for (const auto& seed : seeds) {
    for (int round = 0; round < 3000; ++round) {
      std::string frame = seed;
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits && !frame.empty(); ++e) {
        const std::size_t at = random() % frame.size();
        switch (random() % 3) {
          case 0: frame[at] = static_cast<char>(random() % 256); break;
          case 1: frame.erase(at, 1 + random() % 3); break;
          default: frame.insert(at, 1, "{}[]\",:0e-\\"[random() % 11]); break;
        }
      }
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
    }
  }
}

}  // namespace
}  // namespace norvu
