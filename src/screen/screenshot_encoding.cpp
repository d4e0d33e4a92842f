/*
 * Turns a captured picture into the JSON answer for the page: a base64 JPEG, a small grey
 * thumbnail and the pid. encode_screenshot drives the rest: it makes the thumbnail, picks size and
 * quality by capture kind, shrinks the picture if it is too large, and then compresses it. libjpeg
 * works through callbacks and long jumps, which are kept inside run_jpeg so that the other
 * functions see only success or failure.
 */
#include "screen/screenshot_encoding.h"

#include <openssl/evp.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "screen/resample.h"

namespace norvu {
namespace {

constexpr const char* kEncodeFailed = "Couldn't encode the screenshot";

// The manager must stay the first member: libjpeg hands back a pointer to it, which on_jpeg_error
// casts to the whole struct.
struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the process. An error_exit handler must not
// return, hence the jump.
void on_jpeg_error(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }

// Kept free of C++ objects with destructors: libjpeg reports errors by jumping back here.
bool run_jpeg(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, int quality, unsigned char** out,
              unsigned long* out_size) {
  jpeg_compress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = on_jpeg_error;
  // Set before the first call that can fail, because on_jpeg_error needs a filled jump buffer. A
  // libjpeg error resumes here with a non-zero value.
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, out_size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Picks its defaults from in_color_space and overwrites the other parameters, so the input
  // fields come before it and the overrides after it.
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_YCbCr);
  // Equal factors keep colour at full resolution; the default halves it, which blurs the edges of
  // coloured text.
  for (int c = 0; c < 3; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_set_quality(&info, quality, TRUE);
  info.optimize_coding = FALSE;
  info.write_JFIF_header = TRUE;
  info.JFIF_major_version = 1;
  info.JFIF_minor_version = 2;
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  while (info.next_scanline < info.image_height) {
    // The row type is not const, but the compressor only reads the samples.
    JSAMPROW row = const_cast<JSAMPROW>(rgb + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

EncodingSettings encoding_settings(CaptureKind kind) {
  return kind == CaptureKind::Window ? EncodingSettings{2560, 85} : EncodingSettings{1600, 70};
}

std::array<std::uint8_t, 4096> screenshot_thumbnail(const RgbaImage& image) {
  const RgbaImage small = resize_image(image, 64, 64, ResampleFilter::Triangle);
  std::array<std::uint8_t, 4096> grey{};
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const std::uint8_t* p = small.pixels.data() + i * 4;
    // The weights add up to 1, so white stays 255; pure red gives 255 * 0.21265, rounded to 54.
    const float y = 255.0f * (0.21265f * (p[0] / 255.0f) + 0.71518f * (p[1] / 255.0f) + 0.07217f * (p[2] / 255.0f));
    grey[i] = static_cast<std::uint8_t>(std::clamp(std::round(y), 0.0f, 255.0f));
  }
  return grey;
}

std::pair<std::uint32_t, std::uint32_t> fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t limit) {
  if (width <= limit && height <= limit) return {width, height};
  // The smaller ratio makes both sides fit: 3840 x 2160 with limit 2560 gives 2560 x 1440. For
  // 10000 x 2 with limit 1600 the height would round to 0, so side() lifts it to 1.
  const double r = std::min(static_cast<double>(limit) / width, static_cast<double>(limit) / height);
  auto side = [r](std::uint32_t v) { return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(v * r))); };
  return {side(width), side(height)};
}

std::optional<std::vector<std::uint8_t>> encode_jpeg(const RgbaImage& image, int quality) {
  // JPEG stores each side in 16 bits.
  if (image.width == 0 || image.height == 0 || image.width >= 65536 || image.height >= 65536) return std::nullopt;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  // JPEG has no alpha channel, so the fourth byte of each pixel is dropped.
  for (std::size_t i = 0, n = rgb.size() / 3; i < n; ++i) {
    rgb[i * 3] = image.pixels[i * 4];
    rgb[i * 3 + 1] = image.pixels[i * 4 + 1];
    rgb[i * 3 + 2] = image.pixels[i * 4 + 2];
  }
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = run_jpeg(rgb.data(), image.width, image.height, quality, &buffer, &size);
  // jpeg_mem_dest allocates with malloc, so the buffer is released with free.
  std::unique_ptr<unsigned char, decltype(&std::free)> owned(buffer, &std::free);
  if (!ok || buffer == nullptr) return std::nullopt;
  return std::vector<std::uint8_t>(buffer, buffer + size);
}

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  // Four characters for every three bytes begun: 4 bytes give 8 characters. EVP_EncodeBlock also
  // writes a closing NUL, which lands on the string's own terminator.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

std::expected<Json, std::string> encode_screenshot(const RgbaImage& image, CaptureKind kind,
                                                   std::optional<std::uint32_t> pid) {
  if (image.width == 0 || image.height == 0) return std::unexpected(kEncodeFailed);
  const auto thumbnail = screenshot_thumbnail(image);
  const EncodingSettings settings = encoding_settings(kind);
  const auto [width, height] = fitted_size(image.width, image.height, settings.longest_side);
  std::optional<std::vector<std::uint8_t>> jpeg;
  // A picture that already fits skips the resampling and keeps its exact pixels.
  if (width == image.width && height == image.height) {
    jpeg = encode_jpeg(image, settings.quality);
  } else {
    jpeg = encode_jpeg(resize_image(image, width, height, ResampleFilter::Lanczos3), settings.quality);
  }
  if (!jpeg) return std::unexpected(kEncodeFailed);
  Json answer;
  answer["mime"] = "image/jpeg";
  answer["data"] = base64_encode(*jpeg);
  answer["thumbnail"] = thumbnail;
  answer["pid"] = pid ? Json(*pid) : Json(nullptr);
  return answer;
}

}  // namespace norvu
