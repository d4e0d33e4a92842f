/*
 * Resizes an RGBA picture in two passes, first across and then down. For each direction make_taps
 * works out once which source positions an output position reads and with what weights, so the
 * pixel loops only multiply and add. Both passes are split into bands of rows, and the second
 * reads what the first left in a float buffer. Rounding to bytes happens only at the end, so
 * errors do not add up between the passes.
 */
#include "screen/resample.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "runtime/bands.h"

namespace norvu {
namespace {

double kernel(ResampleFilter filter, double x) {
  x = std::abs(x);
  if (filter == ResampleFilter::Triangle) return x < 1 ? 1 - x : 0;
  if (x >= 3) return 0;
  // The formula below divides by px squared, which would be 0 / 0 at the centre; its limit there
  // is 1.
  if (x < 1e-9) return 1;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// For each output position, the first source index and the normalised weights of the sources it reads.
struct Taps {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<float> weights;  // count[i] weights per output, `stride` apart
  std::uint32_t stride = 0;
};

// Example: 4 to 2 with Triangle gives ratio 2, support 2 and stride 5. Output 0 has its centre at
// 1 and reads sources 0 to 2 with raw weights 0.75, 0.75 and 0.25; divided by their sum 1.75 they
// become about 0.43, 0.43 and 0.14.
Taps make_taps(std::uint32_t in, std::uint32_t out, ResampleFilter filter) {
  const double ratio = static_cast<double>(in) / out;
  // Stays at 1 when enlarging, so the kernel keeps its own width and interpolates between
  // neighbours.
  const double widen = std::max(1.0, ratio);
  const double support = (filter == ResampleFilter::Triangle ? 1.0 : 3.0) * widen;
  Taps taps;
  // The most sources one output can reach: both ends of the range are rounded outwards, which adds
  // at most one to twice the rounded support.
  taps.stride = static_cast<std::uint32_t>(std::ceil(support) * 2 + 1);
  taps.first.resize(out);
  taps.count.resize(out);
  taps.weights.assign(static_cast<std::size_t>(out) * taps.stride, 0.0f);
  std::vector<double> w(taps.stride);
  for (std::uint32_t i = 0; i < out; ++i) {
    const double centre = (i + 0.5) * ratio;
    const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support)));
    const auto hi = static_cast<std::int64_t>(std::min<double>(in, std::ceil(centre + support)));
    double sum = 0;
    std::uint32_t n = 0;
    for (std::int64_t j = lo; j < hi && n < taps.stride; ++j, ++n) {
      w[n] = kernel(filter, (j + 0.5 - centre) / widen);
      sum += w[n];
    }
    taps.first[i] = static_cast<std::uint32_t>(lo);
    taps.count[i] = n;
    // Near the borders part of the kernel falls outside the picture; dividing by the sum keeps the
    // brightness there.
    for (std::uint32_t k = 0; k < n; ++k)
      taps.weights[static_cast<std::size_t>(i) * taps.stride + k] = static_cast<float>(sum != 0 ? w[k] / sum : 0);
  }
  return taps;
}

// Lanczos weights can be negative, so a sum may land below 0 or above 255 and has to be clamped
// before the cast.
std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

RgbaImage resize_image(const RgbaImage& image, std::uint32_t width, std::uint32_t height, ResampleFilter filter) {
  RgbaImage out{width, height, {}};
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  // Returns before make_taps, which divides by the output size.
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0) return out;
  const Taps across = make_taps(image.width, width, filter);
  const Taps down = make_taps(image.height, height, filter);

  // Across first, into floats of the source height; then down, rounding once at the end.
  // Left uninitialised (every value is written by the first pass): filling tens of megabytes on one
  // thread took longer than the scaling itself, and the bands now touch their own pages first.
  const auto mid = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(width) * image.height * 4);
  // Each band writes only its own rows of mid, so the bands need no lock between them. The second
  // pass reads rows across band borders and relies on this one being complete.
  by_bands(image.height, image.width, [&](std::uint32_t first_row, std::uint32_t end_row) {
    for (std::uint32_t y = first_row; y < end_row; ++y) {
      const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width * 4;
      float* dst = mid.get() + static_cast<std::size_t>(y) * width * 4;
      for (std::uint32_t x = 0; x < width; ++x) {
        const float* w = across.weights.data() + static_cast<std::size_t>(x) * across.stride;
        const std::uint8_t* src = row + static_cast<std::size_t>(across.first[x]) * 4;
        float r = 0, g = 0, b = 0, a = 0;
        for (std::uint32_t k = 0; k < across.count[x]; ++k, src += 4) {
          r += w[k] * src[0];
          g += w[k] * src[1];
          b += w[k] * src[2];
          a += w[k] * src[3];
        }
        dst[x * 4] = r;
        dst[x * 4 + 1] = g;
        dst[x * 4 + 2] = b;
        dst[x * 4 + 3] = a;
      }
    }
  });
  const std::size_t mid_row = static_cast<std::size_t>(width) * 4;
  by_bands(height, static_cast<std::size_t>(width) * (image.height / std::max(1u, height) + 1),
           [&](std::uint32_t first_row, std::uint32_t end_row) {
             // One row of sums per band. Adding whole source rows walks mid in memory order
             // instead of jumping a full row for each tap of each pixel.
             std::vector<float> acc(mid_row);
             for (std::uint32_t y = first_row; y < end_row; ++y) {
               std::fill(acc.begin(), acc.end(), 0.0f);
               const float* w = down.weights.data() + static_cast<std::size_t>(y) * down.stride;
               for (std::uint32_t k = 0; k < down.count[y]; ++k) {
                 const float* src = mid.get() + (down.first[y] + k) * mid_row;
                 const float wk = w[k];
                 for (std::size_t i = 0; i < mid_row; ++i) acc[i] += wk * src[i];
               }
               std::uint8_t* dst = out.pixels.data() + y * mid_row;
               for (std::size_t i = 0; i < mid_row; ++i) dst[i] = to_byte(acc[i]);
             }
           });
  return out;
}

}  // namespace norvu
