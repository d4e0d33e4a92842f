// A stand-alone driver for the fuzz entry where the compiler has no libFuzzer: runs each file named on the
// command line once, or, without arguments, random byte strings for a while.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
  if (argc > 1) return 0;
  std::mt19937 random(std::random_device{}());
  const std::string alphabet = "{}[]\",:0123456789.eE-+ \ntrufalsn\\Results type channel alternatives transcript is_final";
  for (int round = 0; round < 200000; ++round) {
    std::string data(random() % 200, ' ');
    for (auto& c : data) c = random() % 8 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
  return 0;
}
