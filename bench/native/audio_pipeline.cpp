// CPU time per second of audio through the sample pipeline, beside libsamplerate's linear converter doing the
// same conversion (downmix, resampling to 16 kHz, 16-bit output) in the same run; allocations per delivery.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "audio/sample_pipeline.h"

namespace {

// Feeds one synthetic Signal per format through SamplePipeline, and through a hand-written downmix
// followed by libsamplerate. The replaced operator new adds each call to g_allocations, and both
// benchmark loops read it before and after their deliveries to get allocations per delivery.
// RatioReporter keeps the median CPU times by benchmark name, and main divides them once the run
// is over, so the names it looks up must match the ones it registered.
std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// Replaces the global operator new for the whole program, so allocations made inside standard
// containers count too, and the default operator new[] forwards here. Memory a C library takes
// straight from malloc is not counted.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure, so a request for 0 bytes asks for
  // 1.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Must stay paired with the malloc above: the default operator delete need not accept its memory.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using norvu::SamplePipeline;

struct Format {
  const char* name;
  std::uint32_t rate;
  std::uint16_t channels;
  bool is_float;
};

const Format kFormats[] = {
    {"48k_stereo_f32", 48000, 2, true},
    {"44k1_stereo_i16", 44100, 2, false},
    {"16k_mono_i16", 16000, 1, false},
};

// One second of a two-tone signal in 10 ms deliveries, as the sound server hands it over.
struct Signal {
  // Both sample types are filled for every format, so the loops can take their delivery count from
  // f32 even when they send i16.
  std::vector<std::vector<float>> f32;
  std::vector<std::vector<std::int16_t>> i16;
  explicit Signal(const Format& f) {
    // 48000 / 100 gives 480 frames, or 960 interleaved stereo samples; 44100 gives 441 and 16000
    // gives 160, so no rate loses a remainder.
    const std::uint32_t per_delivery = f.rate / 100;
    // Runs on across deliveries, so the tones have no phase jump at a delivery boundary.
    std::size_t frame = 0;
    for (int d = 0; d < 100; ++d) {
      std::vector<float> floats;
      std::vector<std::int16_t> shorts;
      for (std::uint32_t k = 0; k < per_delivery; ++k, ++frame) {
        const double t = static_cast<double>(frame) / f.rate;
        for (std::uint16_t c = 0; c < f.channels; ++c) {
          // Channel 0 carries 440 Hz and channel 1 660 Hz, both with 3000 Hz on top. The peak is
          // at most 0.4 + 0.1 = 0.5, so the 16-bit conversion below cannot overflow.
          const float v = static_cast<float>(0.4 * std::sin(2 * M_PI * (440 + 220 * c) * t) + 0.1 * std::sin(2 * M_PI * 3000 * t));
          floats.push_back(v);
          shorts.push_back(static_cast<std::int16_t>(v * 32767));
        }
      }
      f32.push_back(std::move(floats));
      i16.push_back(std::move(shorts));
    }
  }
};

void BM_Norvu(benchmark::State& state, Format f) {
  Signal signal(f);
  boost::asio::io_context io;
  auto queue = norvu::make_audio_queue(1000000, io.get_executor());
  SamplePipeline pipeline(f.rate, f.channels, std::make_shared<norvu::SourceStatus>(), queue.sender);
  std::uint64_t deliveries = 0, allocations = 0;
  for (auto _ : state) {
    const auto before = g_allocations.load();
    for (std::size_t d = 0; d < signal.f32.size(); ++d) {
      if (f.is_float) norvu::input_callback_f32(pipeline, signal.f32[d]);
      else norvu::input_callback_i16(pipeline, signal.i16[d]);
    }
    // Read before the queue is emptied, so the draining does not enter the allocation count.
    allocations += g_allocations.load() - before;
    deliveries += signal.f32.size();
    // Taking the items out again is not pipeline work, so it is kept off the clock; without it the
    // queue would grow with every iteration.
    state.PauseTiming();
    while (queue.receiver.try_take()) {
    }
    state.ResumeTiming();
  }
  state.counters["allocs_per_delivery"] = static_cast<double>(allocations) / static_cast<double>(deliveries);
}

void BM_Libsamplerate(benchmark::State& state, Format f) {
  Signal signal(f);
  int error = 0;
  // One channel is enough because the downmix comes first. The converter keeps its state from one
  // delivery to the next, as a continuous stream needs.
  SRC_STATE* src = src_new(SRC_LINEAR, 1, &error);
  const double ratio = 16000.0 / f.rate;
  // Declared outside the loop so that resize reuses their capacity once they have grown.
  std::vector<float> mono, out;
  std::vector<std::int16_t> pcm;
  std::uint64_t deliveries = 0, allocations = 0;
  for (auto _ : state) {
    const auto before = g_allocations.load();
    for (std::size_t d = 0; d < signal.f32.size(); ++d) {
      const std::size_t n = signal.f32[d].size();
      const std::size_t frames = n / f.channels;
      mono.resize(frames);
      if (f.is_float) {
        for (std::size_t k = 0; k < frames; ++k) {
          float sum = 0;
          for (std::uint16_t c = 0; c < f.channels; ++c) sum += signal.f32[d][k * f.channels + c];
          mono[k] = sum / f.channels;
        }
      } else {
        for (std::size_t k = 0; k < frames; ++k) {
          float sum = 0;
          // Dividing by 32768 maps the lowest sample, -32768, to exactly -1.0.
          for (std::uint16_t c = 0; c < f.channels; ++c) sum += signal.i16[d][k * f.channels + c] * (1.0f / 32768);
          mono[k] = sum / f.channels;
        }
      }
      // 480 frames at 48 kHz become about 160; the two spare frames absorb the truncation and a
      // frame that falls due from the previous delivery.
      out.resize(static_cast<std::size_t>(frames * ratio) + 2);
      SRC_DATA data{};
      data.data_in = mono.data();
      data.input_frames = static_cast<long>(frames);
      data.data_out = out.data();
      data.output_frames = static_cast<long>(out.size());
      data.src_ratio = ratio;
      src_process(src, &data);
      // The converter may write fewer frames than there is room for, so the output is cut to what
      // it reports.
      pcm.resize(static_cast<std::size_t>(data.output_frames_gen));
      src_float_to_short_array(out.data(), pcm.data(), static_cast<int>(pcm.size()));
      benchmark::DoNotOptimize(pcm.data());
    }
    allocations += g_allocations.load() - before;
    deliveries += signal.f32.size();
  }
  src_delete(src);
  state.counters["allocs_per_delivery"] = static_cast<double>(allocations) / static_cast<double>(deliveries);
}

// Keeps each benchmark's median CPU time per iteration (one second of audio) for the ratios printed at the
// end: the machine may be busy with other work, and the median of three shrugs off one disturbed run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> cpu;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        cpu[run.run_name.function_name] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (const Format& f : kFormats) {
    benchmark::RegisterBenchmark((std::string("norvu/") + f.name).c_str(), BM_Norvu, f)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark((std::string("libsamplerate/") + f.name).c_str(), BM_Libsamplerate, f)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nCPU time per second of audio, Norvu / libsamplerate (linear), medians of 3 (goal: 48 kHz float\n"
              "at most 0.5, every format at most 1):\n");
  for (const Format& f : kFormats) {
    const double ours = reporter.cpu[std::string("norvu/") + f.name];
    const double base = reporter.cpu[std::string("libsamplerate/") + f.name];
    // A benchmark left out by a filter has no entry and reads as 0, so without a libsamplerate
    // time no ratio is printed.
    if (base > 0) std::printf("  %-16s %.2f\n", f.name, ours / base);
  }
  return 0;
}
