// capture_screen's stages on 1920x1080 and 3840x2160 pictures (grab, scale, thumbnail, JPEG, Base64),
// beside ImageMagick's library making the same-sized JPEG from the same pixels in memory; with a display,
// the grab at both sizes and of the display itself, and how long the program's windows stay off the screen
// in a display capture. The ratio against ImageMagick is printed last.
#include <benchmark/benchmark.h>
#include <wand/MagickWand.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "platform/x11_screen.h"
#include "screen/display_capture.h"
#include "screen/resample.h"
#include "screen/screen_state.h"
#include "screen/screenshot_encoding.h"
// The tests' helper for plain X windows of chosen sizes, colours and pids.
#include "../../tests/native/screen/x_windows.h"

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

// The same pixels to the same JPEG with ImageMagick's own library in this process: the pixels are handed
// over from memory and the JPEG comes back in memory, so no process start or file is in its time, and the
// library resizes on as many cores as it likes. Lanczos to the same size, 4:4:4, quality 70.
void BM_ImageMagick(benchmark::State& state) {
  const auto w = static_cast<std::uint32_t>(state.range(0)), h = static_cast<std::uint32_t>(state.range(1));
  const RgbaImage image = desktop_like(w, h);
  const auto [sw, sh] = fitted_size(w, h, 1600);
  MagickWandGenesis();
  for (auto _ : state) {
    MagickWand* wand = NewMagickWand();
    bool ok = MagickConstituteImage(wand, w, h, "RGBA", CharPixel, image.pixels.data()) == MagickTrue &&
              MagickResizeImage(wand, sw, sh, LanczosFilter, 1.0) == MagickTrue &&
              MagickSetImageFormat(wand, "JPEG") == MagickTrue &&
              MagickSetSamplingFactors(wand, 3, std::array<double, 3>{1, 1, 1}.data()) == MagickTrue &&
              MagickSetImageCompressionQuality(wand, 70) == MagickTrue;
    std::size_t length = 0;
    unsigned char* jpeg = ok ? MagickGetImageBlob(wand, &length) : nullptr;
    benchmark::DoNotOptimize(jpeg);
    if (jpeg != nullptr) MagickRelinquishMemory(jpeg);
    DestroyMagickWand(wand);
    if (jpeg == nullptr || length == 0) {
      state.SkipWithError("ImageMagick could not make the JPEG");
      break;
    }
  }
  MagickWandTerminus();
}
BENCHMARK(BM_ImageMagick)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

std::string display_label(X11Screen& screen) {
  auto monitors = screen.monitors();
  if (!monitors || monitors->empty()) return "no monitor";
  return "display " + std::to_string(monitors->front().width) + "x" + std::to_string(monitors->front().height);
}

// The grab of the whole display this run has (the test display is smaller than the sizes above, so the
// label names it).
void BM_DisplayGrab(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("needs DISPLAY");
  auto screen = X11Screen::open();
  if (!screen) return state.SkipWithError(screen.error().c_str());
  auto monitors = (*screen)->monitors();
  if (!monitors || monitors->empty()) return state.SkipWithError("no monitor");
  for (auto _ : state) benchmark::DoNotOptimize((*screen)->grab_area(monitors->front()));
  state.SetLabel(display_label(**screen));
}
BENCHMARK(BM_DisplayGrab)->Unit(benchmark::kMillisecond);

// The grab at 1920x1080 and 3840x2160 whatever the display's size: a composited window of that size is read
// through the same path as a window capture (the server's copy of the window, then the pixel conversion).
void BM_WindowGrab(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("needs DISPLAY");
  testing::XWindows x;
  if (!x.ok()) return state.SkipWithError("no X connection");
  x.claim_compositor();
  const auto w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto window = x.open(0, 0, w, h, 0x336699, 4242, false);
  x.redirect(window);
  x.map(window);
  auto screen = X11Screen::open();
  if (!screen) return state.SkipWithError(screen.error().c_str());
  auto probe = (*screen)->grab_window(window);
  if (!probe || probe->width != static_cast<std::uint32_t>(w) || probe->height != static_cast<std::uint32_t>(h))
    return state.SkipWithError("the display composites no windows (no Composite extension?)");
  for (auto _ : state) benchmark::DoNotOptimize((*screen)->grab_window(window));
}
BENCHMARK(BM_WindowGrab)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// How long the program's windows stay out of the picture in a display capture: one of "our" windows is shown
// on the monitor under the pointer, and each capture takes it off the screen, grabs, and puts it back. The
// argument is the wait for the other windows to repaint; with 0 what is left is the work itself.
void BM_WindowsOffScreen(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("needs DISPLAY");
  testing::XWindows x;
  if (!x.ok()) return state.SkipWithError("no X connection");
  auto screen = X11Screen::open();
  if (!screen) return state.SkipWithError(screen.error().c_str());
  auto monitors = (*screen)->monitors();
  if (!monitors || monitors->empty()) return state.SkipWithError("no monitor");
  const MonitorArea monitor = monitors->front();
  x.warp_pointer(monitor.x + static_cast<int>(monitor.width) / 2, monitor.y + static_cast<int>(monitor.height) / 2);
  const auto ours = x.open(monitor.x + 100, monitor.y + 100, 300, 200, 0xff00ff, 0);
  const WindowLookup lookup = [ours](std::string_view label) { return label == "panel" ? ours : 0ul; };
  ScreenState screen_state;
  const std::chrono::milliseconds wait(state.range(0));

  // Only a capture that really left the window out, and put it back, is worth timing.
  const auto magenta = [](const RgbaImage& image) {
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(200) * image.width + 250) * 4];
    return p[0] == 255 && p[1] == 0 && p[2] == 255;
  };
  auto picture = capture_display_under_cursor(**screen, lookup, screen_state, wait);
  if (!picture) return state.SkipWithError(picture.error().c_str());
  if (magenta(*picture)) return state.SkipWithError("our window was in the picture");
  auto after = (*screen)->grab_area(monitor);
  if (!after || !magenta(*after)) return state.SkipWithError("our window was not put back");

  double off_screen = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(capture_display_under_cursor(**screen, lookup, screen_state, wait));
    off_screen += seconds_since(start);
  }
  state.counters["off_screen_ms"] = off_screen / static_cast<double>(state.iterations()) * 1e3;
  state.counters["repaint_wait_ms"] = static_cast<double>(wait.count());
  state.SetLabel(display_label(**screen));
}
BENCHMARK(BM_WindowsOffScreen)->Arg(kRepaintWait.count())->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvu

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct Ratio : benchmark::ConsoleReporter {
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      // With --benchmark_repetitions, the median of the repetitions.
      for (const Run& run : runs)
        if (run.aggregate_name.empty() || run.aggregate_name == "median")
          ms[run.run_name.str()] = run.GetAdjustedRealTime();
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* size : {"1920/1080", "3840/2160"}) {
    const double ours = reporter.ms["BM_Stages/" + std::string(size)];
    const double magick = reporter.ms["BM_ImageMagick/" + std::string(size)];
    if (ours > 0 && magick > 0)
      std::printf(
          "ratio Norvu (grabbed pixels to thumbnail, scaled JPEG and Base64) / ImageMagick's library "
          "(scaled JPEG) at %s: %.2f (goal: at most 0.5)\n",
          size, ours / magick);
  }
  benchmark::Shutdown();
}
