// Fuzz entry for the results reader. Built into the suite (so a test can drive it over a seed corpus) and
// into fuzz_transcript_message (see suite.cmake).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "stt/transcript_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  const auto update = norvu::parse_transcript_message(frame);
  if (update) {
    // Anything read is one of the two kinds, and reading is repeatable.
    if (update->kind != "final" && update->kind != "volatile") std::abort();
    const auto again = norvu::parse_transcript_message(frame);
    if (!again || again->text != update->text || again->kind != update->kind) std::abort();
  }
  return 0;
}
