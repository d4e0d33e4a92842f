#pragma once
#include "text/json.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rgba_image.h"

namespace norvu {

enum class CaptureKind { Window, Display };

struct EncodingSettings {
  std::uint32_t longest_side;
  int quality;
};
EncodingSettings encoding_settings(CaptureKind kind);

// 64 x 64 grey levels of the whole picture, squeezed to a square (triangle filter, BT.709 luminance of the
// stored values).
std::array<std::uint8_t, 4096> screenshot_thumbnail(const RgbaImage& image);

// The size a picture is sent at: unchanged when it fits within `limit`, else shrunk so the longest side is
// `limit` (halves rounded away from zero, never below 1).
std::pair<std::uint32_t, std::uint32_t> fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t limit);

// Baseline JFIF 1.02, YCbCr 4:4:4, the standard tables scaled for `quality`. Empty when the encoder
// refuses the picture.
std::optional<std::vector<std::uint8_t>> encode_jpeg(const RgbaImage& image, int quality);

std::string base64_encode(const std::vector<std::uint8_t>& bytes);

// The answer of capture_screen: {mime, data, thumbnail, pid}, or "Couldn't encode the screenshot".
std::expected<Json, std::string> encode_screenshot(const RgbaImage& image, CaptureKind kind,
                                                   std::optional<std::uint32_t> pid);

}  // namespace norvu
