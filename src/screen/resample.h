#pragma once
#include <cstdint>

#include "platform/rgba_image.h"

namespace norvu {

enum class ResampleFilter {
  Triangle,  // max(0, 1 - |x|), support 1
  Lanczos3,  // sinc(x) sinc(x / 3), support 3
};

// Resizes to exactly width x height (both at least 1), all four channels; when shrinking, the filter's
// support widens by the reduction factor so that every source pixel contributes.
RgbaImage resize_image(const RgbaImage& image, std::uint32_t width, std::uint32_t height, ResampleFilter filter);

}  // namespace norvu
