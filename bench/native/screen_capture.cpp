// capture_screen's stages on 1920x1080 and 3840x2160 pictures (grab, scale, thumbnail, JPEG, Base64), beside
// ImageMagick making the same-sized JPEG from the same pixels; with a display, the grab of the screen and
// how long the program's windows stay off it. The ratio against ImageMagick is printed last.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "platform/x11_screen.h"
#include "screen/display_capture.h"
#include "screen/resample.h"
#include "screen/screen_state.h"
#include "screen/screenshot_encoding.h"

namespace norvu {
namespace {

RgbaImage desktop_like(std::uint32_t w, std::uint32_t h) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  std::mt19937 noise(7);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      const bool text = (y / 12) % 3 == 0 && (x / 7) % 2 == 0;  // rows of "glyphs" on a gradient
      p[0] = text ? 20 : static_cast<std::uint8_t>(x * 255 / w);
      p[1] = text ? 20 : static_cast<std::uint8_t>(y * 255 / h);
      p[2] = static_cast<std::uint8_t>(200 + noise() % 40);
      p[3] = 255;
    }
  return image;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Stages(benchmark::State& state) {
  const auto w = static_cast<std::uint32_t>(state.range(0)), h = static_cast<std::uint32_t>(state.range(1));
  const RgbaImage image = desktop_like(w, h);
  const auto [sw, sh] = fitted_size(w, h, 1600);
  double scale = 0, thumb = 0, jpeg = 0, b64 = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto thumbnail = screenshot_thumbnail(image);
    thumb += seconds_since(t);
    t = std::chrono::steady_clock::now();
    RgbaImage scaled = resize_image(image, sw, sh, ResampleFilter::Lanczos3);
    scale += seconds_since(t);
    t = std::chrono::steady_clock::now();
    auto bytes = encode_jpeg(scaled, 70);
    jpeg += seconds_since(t);
    t = std::chrono::steady_clock::now();
    std::string text = base64_encode(*bytes);
    b64 += seconds_since(t);
    benchmark::DoNotOptimize(thumbnail);
    benchmark::DoNotOptimize(text);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["thumbnail_ms"] = thumb / n * 1e3;
  state.counters["scale_ms"] = scale / n * 1e3;
  state.counters["jpeg_ms"] = jpeg / n * 1e3;
  state.counters["base64_ms"] = b64 / n * 1e3;
}
BENCHMARK(BM_Stages)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The same pixels to the same JPEG size with ImageMagick (its process start and raw file read included:
// that is what using it would cost).
void BM_ImageMagick(benchmark::State& state) {
  const auto w = static_cast<std::uint32_t>(state.range(0)), h = static_cast<std::uint32_t>(state.range(1));
  const RgbaImage image = desktop_like(w, h);
  const std::string raw = "/tmp/norvu-bench-screen.rgba", out = "/tmp/norvu-bench-screen.jpg";
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(image.pixels.data()),
                                             static_cast<std::streamsize>(image.pixels.size()));
  const auto [sw, sh] = fitted_size(w, h, 1600);
  const std::string command = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgba:" + raw +
                              " -filter Lanczos -resize " + std::to_string(sw) + "x" + std::to_string(sh) +
                              "! -sampling-factor 1x1 -quality 70 " + out;
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed (is imagemagick installed?)");
  std::remove(raw.c_str());
  std::remove(out.c_str());
}
BENCHMARK(BM_ImageMagick)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The grab of the display as it is, and the whole display capture with one of "our" windows shown, whose
// time off the screen is what the user could notice.
void BM_DisplayGrab(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("needs DISPLAY");
  auto screen = X11Screen::open();
  if (!screen) return state.SkipWithError(screen.error().c_str());
  auto monitors = (*screen)->monitors();
  if (!monitors || monitors->empty()) return state.SkipWithError("no monitor");
  for (auto _ : state) benchmark::DoNotOptimize((*screen)->grab_area(monitors->front()));
}
BENCHMARK(BM_DisplayGrab)->Unit(benchmark::kMillisecond);

void BM_WindowsOffScreen(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("needs DISPLAY");
  auto screen = X11Screen::open();
  if (!screen) return state.SkipWithError(screen.error().c_str());
  ScreenState screen_state;
  const WindowLookup none = [](std::string_view) { return 0ul; };
  for (auto _ : state) benchmark::DoNotOptimize(capture_display_under_cursor(**screen, none, screen_state));
  state.counters["repaint_wait_ms"] = static_cast<double>(kRepaintWait.count());
}
BENCHMARK(BM_WindowsOffScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvu

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct Ratio : benchmark::ConsoleReporter {
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& run : runs) ms[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* size : {"1920/1080", "3840/2160"}) {
    const double ours = reporter.ms["BM_Stages/" + std::string(size)];
    const double magick = reporter.ms["BM_ImageMagick/" + std::string(size)];
    if (ours > 0 && magick > 0)
      std::printf("ratio ImageMagick / Norvu encoding at %s: %.2f\n", size, magick / ours);
  }
  benchmark::Shutdown();
}
