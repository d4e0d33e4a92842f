#pragma once
#include <cstdint>
#include <vector>

namespace norvu {

// A picture as captured: width x height pixels of R, G, B, A (8 bits each), rows from the top, no padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace norvu
