/*
 * Checks the path from a raw RGBA picture to the screenshot answer: the fitted size, the
 * resampling, the grey thumbnail, the JPEG and its base64 text. Inputs are mostly flat colours
 * made by solid(), whose results can be worked out by hand, while seeded noise and stored digests
 * cover the large resampling cases. The JPEG checks go through libjpeg's own header reader in
 * read_jpeg(), so the encoder is measured against an independent view of the file. The Screenshot
 * test joins the stages, decoding the answer's text with base64_decode() before reading the
 * header.
 */
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <cstdio>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "screen/resample.h"
#include "screen/screenshot_encoding.h"

namespace norvu {
namespace {

RgbaImage solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
    image.pixels[i + 3] = 255;
  }
  return image;
}

// Gathers six bits per character and emits a byte whenever eight or more are waiting. For "Zg==",
// Z is 25 and g is 32, which makes 12 bits of value 1632; shifting right by the 4 left over gives
// 102, the letter f. Those 4 bits are padding and are dropped at the first '='.
std::vector<std::uint8_t> base64_decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | static_cast<std::uint32_t>(value(c));
    // count is reduced inside the shift, so it is at once the shift distance and the number of
    // bits still waiting. Older bits above the byte are cut off by the cast.
    if ((count += 6) >= 8) out.push_back(static_cast<std::uint8_t>(bits >> (count -= 8)));
  }
  return out;
}

// What a decoder reads from the header of our JPEG.
struct JpegFacts {
  int width = 0, height = 0, components = 0, jfif_major = 0, jfif_minor = 0;
  // all_1x1 starts true because read_jpeg() ANDs each component into it; one subsampled component
  // turns it false for good.
  bool baseline_huffman = false, all_1x1 = true;
  std::array<std::array<int, 64>, 2> quant{};
  std::array<int, 3> component_ids{}, quant_of{};
};

JpegFacts read_jpeg(const std::vector<std::uint8_t>& bytes) {
  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  // Reading stops at the start of the first scan, by which point the size, sampling factors and
  // quantisation tables are known. No pixels are decoded.
  jpeg_read_header(&info, TRUE);
  JpegFacts f;
  f.width = static_cast<int>(info.image_width);
  f.height = static_cast<int>(info.image_height);
  f.components = info.num_components;
  f.jfif_major = info.JFIF_major_version;
  f.jfif_minor = info.JFIF_minor_version;
  f.baseline_huffman = !info.progressive_mode && !info.arith_code;
  // The second bound keeps the index inside the three-entry arrays if a file has a fourth
  // component.
  for (int c = 0; c < info.num_components && c < 3; ++c) {
    f.all_1x1 = f.all_1x1 && info.comp_info[c].h_samp_factor == 1 && info.comp_info[c].v_samp_factor == 1;
    f.component_ids[c] = info.comp_info[c].component_id;
    f.quant_of[c] = info.comp_info[c].quant_tbl_no;
  }
  // Both tables must be present, as the pointers are followed unchecked. libjpeg exposes quantval
  // in natural order, so the copy can be compared with kLuma and kChroma index for index.
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 64; ++i) f.quant[t][i] = info.quant_tbl_ptrs[t]->quantval[i];
  jpeg_destroy_decompress(&info);
  return f;
}

// Tables K.1 and K.2 in natural (row-major) order.
constexpr std::array<int, 64> kLuma = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                       14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                       18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                       49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChroma = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                         24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// The zig-zag order in which the file (and the decoder's table) holds the entries.
constexpr std::array<int, 64> kZigZag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

TEST(ScreenshotSize, LongestSideLimitRoundsHalvesAwayAndNeverEnlarges) {
  struct Case {
    std::uint32_t w, h, limit, want_w, want_h;
  };
  for (const Case& c : std::vector<Case>{{1920, 1080, 1600, 1600, 900},
                                         {3840, 2160, 1600, 1600, 900},
                                         {1366, 768, 1600, 1366, 768},
                                         {2560, 1440, 2560, 2560, 1440},
                                         {2561, 1000, 2560, 2560, 1000},
                                         {1200, 3000, 2560, 1024, 2560},
                                         {1600, 1601, 1600, 1599, 1600},
                                         {100000, 10, 1600, 1600, 1},
                                         {10, 10, 1600, 10, 10}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // The shorter side is scaled and rounded: 2561x1000 at limit 2560 gives 999.6, hence 1000, and
    // 1600x1601 at 1600 gives 1599.0006, hence 1599. 100000x10 would come to 0.16 and is held at
    // 1, so that no side vanishes.
    EXPECT_EQ(fitted_size(c.w, c.h, c.limit), std::make_pair(c.want_w, c.want_h));
  }
}

TEST(Resample, GivesExactSizesAndKeepsFlatColoursExact) {
  const RgbaImage source = solid(97, 41, 10, 200, 77);
  // The sizes cover shrinking, collapse to a single pixel, growing one side while shrinking the
  // other, and the unchanged size.
  for (auto filter : {ResampleFilter::Triangle, ResampleFilter::Lanczos3})
    for (auto [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{64, 64}, {1, 1}, {300, 7}, {97, 41}}) {
      const RgbaImage out = resize_image(source, w, h, filter);
      ASSERT_EQ(out.width, w);
      ASSERT_EQ(out.height, h);
      ASSERT_EQ(out.pixels.size(), std::size_t{w} * h * 4);
      // Normalised weights: a flat picture stays exactly flat, Lanczos' negative lobes included.
      for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
        ASSERT_EQ(out.pixels[i], 10);
        ASSERT_EQ(out.pixels[i + 1], 200);
        ASSERT_EQ(out.pixels[i + 2], 77);
      }
    }
}

TEST(Resample, ShrinkingAveragesOverTheWholeSource) {
  // Alternating black and white columns, halved: a filter whose support did not widen would pick one
  // of the two colours instead of their mean.
  RgbaImage stripes = solid(200, 10, 0, 0, 0);
  for (std::uint32_t y = 0; y < 10; ++y)
    for (std::uint32_t x = 1; x < 200; x += 2)
      for (int c = 0; c < 3; ++c) stripes.pixels[(y * 200 + x) * 4 + c] = 255;
  for (auto filter : {ResampleFilter::Triangle, ResampleFilter::Lanczos3}) {
    const RgbaImage out = resize_image(stripes, 50, 10, filter);
    // Reads the red value of a pixel in the middle, away from the edges. Going from 200 to 50
    // columns, each output column spans four source columns, two of them white, so the mean is
    // 127.5; the tolerance leaves room for the filters' uneven weights.
    EXPECT_NEAR(out.pixels[(5 * 50 + 25) * 4], 128, 3);
  }
}

TEST(Resample, LargePicturesComeOutByteForByteAsFromOneThread) {
  // A large picture is scaled in bands on several cores; these digests were taken from the one-thread
  // scaler, so a band that overlapped, missed rows or summed in another order would change them.
  struct Case {
    std::uint32_t w, h;
    ResampleFilter filter;
    std::uint64_t digest;
  };
  for (const Case& c : std::vector<Case>{{3840, 2160, ResampleFilter::Lanczos3, 0xedbebd95cdf7e25dull},
                                         {3840, 2160, ResampleFilter::Triangle, 0xe5d7efb195f8049eull},
                                         {1920, 1080, ResampleFilter::Lanczos3, 0x0175b357550a5597ull},
                                         {1920, 1080, ResampleFilter::Triangle, 0x35a5d4350802215bull}}) {
    // The standard fixes the sequence mt19937 yields for a seed, so the source picture is the same
    // on every platform. Changing the seed, or how bytes are drawn from it, invalidates all four
    // digests.
    std::mt19937 noise(3);
    RgbaImage source{c.w, c.h, std::vector<std::uint8_t>(static_cast<std::size_t>(c.w) * c.h * 4)};
    for (auto& byte : source.pixels) byte = static_cast<std::uint8_t>(noise() & 255);
    const RgbaImage out = resize_image(source, 1600, 900, c.filter);
    std::uint64_t digest = 1469598103934665603ull;  // FNV-1a
    // Each step depends on the digest so far, so moved bytes count as well as changed ones. The
    // multiplication is meant to wrap at 64 bits.
    for (std::uint8_t byte : out.pixels) digest = (digest ^ byte) * 1099511628211ull;
    EXPECT_EQ(digest, c.digest) << c.w << "x" << c.h;
  }
}

TEST(Thumbnail, GreyLevelsOfPlainPicturesInAnyShape) {
  struct Case {
    std::uint8_t r, g, b, grey;
  };
  // The primaries fit the Rec. 709 weights: 0.2126, 0.7152 and 0.0722 of 255 give 54, 182 and 18.
  // Those add up to 254 while white must give 255, so rounding has to come after the sum and not
  // per channel.
  for (const Case& c : std::vector<Case>{{255, 255, 255, 255},
                                         {128, 128, 128, 128},
                                         {255, 0, 0, 54},
                                         {0, 255, 0, 182},
                                         {0, 0, 255, 18},
                                         {0, 0, 0, 0}})
    for (auto [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{64, 64}, {1920, 1080}, {3, 500}}) {
      const auto thumb = screenshot_thumbnail(solid(w, h, c.r, c.g, c.b));
      ASSERT_EQ(thumb.size(), 4096u);
      for (std::uint8_t level : thumb) ASSERT_EQ(level, c.grey) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(Jpeg, Jfif102BaselineFullChromaWithScaledStandardTables) {
  for (int quality : {70, 85}) {
    SCOPED_TRACE(quality);
    // Neither side is a multiple of the 8-pixel block, so the header has to carry the true size
    // and not the padded one.
    auto bytes = encode_jpeg(solid(33, 17, 200, 30, 90), quality);
    ASSERT_TRUE(bytes);
    ASSERT_GE(bytes->size(), 4u);
    // The file must open with the start-of-image marker followed directly by the APP0 segment that
    // holds the JFIF version, and close with the end-of-image marker.
    EXPECT_EQ((*bytes)[0], 0xFF);
    EXPECT_EQ((*bytes)[1], 0xD8);
    EXPECT_EQ((*bytes)[2], 0xFF);
    EXPECT_EQ((*bytes)[3], 0xE0);
    EXPECT_EQ((*bytes)[bytes->size() - 2], 0xFF);
    EXPECT_EQ((*bytes)[bytes->size() - 1], 0xD9);
    const JpegFacts f = read_jpeg(*bytes);
    EXPECT_EQ(f.width, 33);
    EXPECT_EQ(f.height, 17);
    EXPECT_EQ(f.jfif_major, 1);
    EXPECT_EQ(f.jfif_minor, 2);
    EXPECT_TRUE(f.baseline_huffman);
    EXPECT_EQ(f.components, 3);
    EXPECT_TRUE(f.all_1x1);
    EXPECT_EQ(f.component_ids, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(f.quant_of, (std::array<int, 3>{0, 1, 1}));
    // This form of the libjpeg scaling holds for qualities from 50 up: 70 gives 60 percent and 85
    // gives 30.
    const int scale = 200 - 2 * quality;
    for (int i = 0; i < 64; ++i) {
      const int natural = kZigZag[i];
      // Adding 50 before the division rounds to nearest: at quality 70 the entry 16 becomes 1010 /
      // 100 = 10. The clamp keeps entries in the range a baseline table can hold, with zero
      // excluded.
      auto scaled = [scale](int q) { return std::clamp((q * scale + 50) / 100, 1, 255); };
      ASSERT_EQ(f.quant[0][natural], scaled(kLuma[natural])) << "luma " << natural;
      ASSERT_EQ(f.quant[1][natural], scaled(kChroma[natural])) << "chroma " << natural;
    }
  }
}

TEST(Jpeg, RefusesEmptyAndOversizedPictures) {
  EXPECT_FALSE(encode_jpeg(RgbaImage{0, 10, {}}, 85));
  // A JPEG header stores each side in 16 bits, so 65536 is one more than it can express.
  EXPECT_FALSE(encode_jpeg(RgbaImage{65536, 1, std::vector<std::uint8_t>(65536 * 4)}, 85));
  EXPECT_EQ(encode_screenshot(RgbaImage{0, 0, {}}, CaptureKind::Display, std::nullopt).error(),
            "Couldn't encode the screenshot");
}

TEST(Screenshot, AnswerCarriesScaledJpegThumbnailAndPid) {
  struct Case {
    CaptureKind kind;
    std::uint32_t w, h;
    std::optional<std::uint32_t> pid;
    int want_w, want_h;
  };
  // The size limit follows the kind: 1600 for a display, 2560 for a window. So 1200x3000 as a
  // window becomes 1024x2560, and 640x480 stays as it is.
  for (const Case& c : std::vector<Case>{{CaptureKind::Display, 1920, 1080, std::nullopt, 1600, 900},
                                         {CaptureKind::Window, 1200, 3000, 4242u, 1024, 2560},
                                         {CaptureKind::Window, 640, 480, std::nullopt, 640, 480}}) {
    auto answer = encode_screenshot(solid(c.w, c.h, 255, 0, 0), c.kind, c.pid);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["mime"], "image/jpeg");
    const std::string data = (*answer)["data"];
    EXPECT_EQ(data.size() % 4, 0u);
    EXPECT_EQ(data.find_first_of("\r\n"), std::string::npos);
    const auto bytes = base64_decode(data);
    // Padded base64 uses four characters for every started group of three bytes, so this ties the
    // text's length to the number of bytes decoded.
    EXPECT_EQ(data.size(), 4 * ((bytes.size() + 2) / 3));
    const JpegFacts f = read_jpeg(bytes);
    EXPECT_EQ(f.width, c.want_w);
    EXPECT_EQ(f.height, c.want_h);
    // The quality follows the kind: the luminance DC entry is 16 scaled by 200 - 2q.
    EXPECT_EQ(f.quant[0][0], c.kind == CaptureKind::Window ? 5 : 10);
    ASSERT_EQ((*answer)["thumbnail"].size(), 4096u);
    EXPECT_EQ((*answer)["thumbnail"][0], 54);
    if (c.pid) EXPECT_EQ((*answer)["pid"], *c.pid);
    else EXPECT_TRUE((*answer)["pid"].is_null());
  }
}

TEST(Base64, StandardAlphabetPaddedWithoutLineBreaks) {
  EXPECT_EQ(base64_encode({}), "");
  EXPECT_EQ(base64_encode({'f'}), "Zg==");
  EXPECT_EQ(base64_encode({'f', 'o'}), "Zm8=");
  EXPECT_EQ(base64_encode({'f', 'o', 'o'}), "Zm9v");
  // These bytes split into the six-bit values 62, 63, 63, 62, which reach the two symbols where
  // the standard and URL-safe alphabets differ.
  EXPECT_EQ(base64_encode({0xfb, 0xff, 0xfe}), "+//+");
  // 100 bytes make 136 characters, past the 76 at which MIME encoders break lines.
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>(100, 0)).find('\n'), std::string::npos);
}

}  // namespace
}  // namespace norvu
