/*
 * Tests the path from device samples to 16 kHz chunks: averaging channels, low-pass filtering,
 * resampling, and queueing chunks of 1600 samples. Most tests build a Rig, push samples through an
 * input_callback function, then read the chunks from the queue and the level from the shared
 * status. Level and chunks are checked separately because they differ: the level follows the
 * unfiltered, unclamped input, while chunks are filtered, clamped and may be dropped. Some
 * expected values are exact to the bit, so reordering float arithmetic in the pipeline can break
 * them.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <vector>

#include "audio/sample_pipeline.h"

namespace norvu {
namespace {

// queue must stay declared before pipeline, whose constructor takes the queue's sender.
struct Rig {
  boost::asio::io_context io;
  std::shared_ptr<SourceStatus> status = std::make_shared<SourceStatus>();
  AudioQueue queue;
  SamplePipeline pipeline;

  Rig(std::uint32_t rate, std::uint16_t channels, std::size_t capacity = 64)
      : queue(make_audio_queue(capacity, io.get_executor())),
        pipeline(rate, channels, status, queue.sender) {}

  // Takes what is queued now without waiting, and leaves the queue empty.
  std::vector<AudioChunk> chunks() {
    std::vector<AudioChunk> out;
    while (auto chunk = queue.receiver.try_take()) out.push_back(std::move(*chunk));
    return out;
  }
};

// The step is input frames per output sample, rate / 16000: 44100 gives 2.75625, and 8000 gives
// 0.5, so each input frame yields two samples.
TEST(SamplePipeline, StepAndCoefficientFollowTheRate) {
  struct Case {
    std::uint32_t rate;
    double step;
    float coefficient;
  };
  // The coefficients fit 1 - exp(-2 pi f / rate), with f the smaller of 7000 and 0.45 * rate. At
  // 15555 the second is just smaller (6999.75), so the coefficient equals the one at 8000.
  for (const Case& c : {Case{48000, 3.0, 0.6000f}, Case{44100, 2.75625, 0.6311f}, Case{16000, 1.0, 0.9360f},
                        Case{8000, 0.5, 0.9408f}, Case{15555, 15555.0 / 16000, 0.9408f}}) {
    SCOPED_TRACE(c.rate);
    boost::asio::io_context io;
    // No status is needed because no audio is delivered; only the values worked out by the
    // constructor are read.
    SamplePipeline pipeline(c.rate, 2, nullptr, make_audio_queue(1, io.get_executor()).sender);
    EXPECT_EQ(pipeline.step(), c.step);
    EXPECT_NEAR(pipeline.coefficient(), c.coefficient, 5e-5);
  }
  // Bit patterns, so that a change of precision anywhere in the formula shows.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(lowpass_coefficient(48000)), 0x3f1999cau);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(lowpass_coefficient(44100)), 0x3f219238u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(lowpass_coefficient(16000)), 0x3f6f9dc9u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(lowpass_coefficient(8000)), 0x3f70da98u);
}

// Deterministic input: a triangle wave with noise, generated the same way for every format.
class InputGenerator {
 public:
  explicit InputGenerator(std::uint64_t seed) : x_(seed) {}
  // The triangle runs from -12000 to 12000 and the noise adds up to 4000 either way, so values
  // stay within 16000 of zero. For k = 23 the product 12029 is past the peak and folds back to
  // 11971.
  std::int64_t next_value(std::size_t k) {
    std::int64_t tri = static_cast<std::int64_t>((k * 523) % 24000);
    if (tri >= 12000) tri = 24000 - tri;
    // The low bits of a generator with a power-of-two modulus repeat after short cycles, so they
    // are shifted out first.
    const std::int64_t noise = static_cast<std::int64_t>((draw() >> 12) % 8001) - 4000;
    return tri * 2 - 12000 + noise;
  }
  std::uint64_t draw() {
    // The state stays below 2^31, so the product stays below 2^62 and can't overflow 64 bits.
    x_ = (x_ * 1103515245 + 12345) % (1ull << 31);
    return x_;
  }

 private:
  std::uint64_t x_;
};

std::uint64_t fnv1a(const AudioChunk& chunk) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::int16_t s : chunk) {
    const auto u = static_cast<std::uint16_t>(s);
    // Feeds the low byte first whatever the machine's byte order, so the expected hashes hold
    // everywhere: -2 is hashed as FE, then FF.
    for (std::uint8_t b : {static_cast<std::uint8_t>(u & 0xff), static_cast<std::uint8_t>(u >> 8)}) {
      h ^= b;
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

enum class Fmt { F32, I16, I32, U16 };

// Reference outputs computed independently, in single-precision arithmetic emulated step by step.
TEST(SamplePipeline, OutputIsBitExactForEachFormatAndRate) {
  struct Case {
    Fmt format;
    std::uint32_t rate;
    std::uint16_t channels;
    std::size_t frames_per_call;
    std::size_t calls;
    std::uint64_t seed;
    // Chunks completed over all calls. At 48000, 10 calls of 480 frames make 4800 frames, or 1600
    // samples: one chunk. At 8000, 1600 frames become 3200 samples: two chunks.
    std::size_t chunks;
    std::array<std::int16_t, 7> samples;  // first chunk at 0, 1, 2, 3, 100, 1000, 1599
    std::uint64_t hash;                   // FNV-1a of the first chunk's little-endian bytes
    // Taken over the whole input, not just the first chunk. It can exceed 1.0, as in the F32 case,
    // because the level is measured before clamping.
    std::uint32_t peak_bits;
  };
  const Case cases[] = {
      {Fmt::F32, 48000, 2, 480, 10, 1, 1, {0, -32767, -10429, 7246, -32767, 10747, -32767}, 0x7841f656bf777177ull, 0x3fd596de},
      {Fmt::I16, 44100, 2, 441, 11, 2, 1, {0, -15278, -8005, 2515, -16402, -19729, -19293}, 0x437495f8f7b6b8efull, 0x3f6b9000},
      {Fmt::I16, 16000, 1, 160, 10, 3, 1, {0, -22616, -26235, -16809, -12483, -5561, -3061}, 0x0b9d562e2dd34065ull, 0x3f713800},
      {Fmt::I32, 48000, 1, 480, 10, 4, 1, {0, -14410, -8661, -8997, 23503, 3577, 19405}, 0x60f044457de4498aull, 0x3f793feb},
      {Fmt::U16, 44100, 1, 441, 11, 5, 1, {0, -19860, -13771, -12883, -20668, -20383, -20453}, 0xe1b358f9125216f6ull, 0x3f76dc00},
      {Fmt::I16, 8000, 1, 80, 20, 6, 2, {0, -11655, -23311, -26225, -23187, -6803, 10165}, 0x8ac327e37a6dc201ull, 0x3f737000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " channels " << c.channels << " seed " << c.seed);
    Rig rig(c.rate, c.channels);
    InputGenerator gen(c.seed);
    const std::size_t per_call = c.frames_per_call * c.channels;
    std::size_t k = 0;
    for (std::size_t call = 0; call < c.calls; ++call) {
      std::vector<float> f32;
      std::vector<std::int16_t> i16;
      std::vector<std::int32_t> i32;
      std::vector<std::uint16_t> u16;
      // k counts single samples, not frames, and carries on across calls, so the wave has no jump
      // where one delivery ends.
      for (std::size_t j = 0; j < per_call; ++j, ++k) {
        const std::int64_t v = gen.next_value(k);
        switch (c.format) {
          // Reaches about 1.78 at the extremes, so this case also exercises clamping; the
          // reference includes samples of -32767.
          case Fmt::F32: f32.push_back(static_cast<float>(static_cast<double>(v) / 9000.0)); break;
          case Fmt::I16: i16.push_back(static_cast<std::int16_t>(std::clamp<std::int64_t>(v * 2, -32768, 32767))); break;
          // The second draw fills the low 16 bits, which makes the conversion to float round. It
          // also advances the generator, so the order of the two draws is part of the reference.
          // The largest sum, 2097217535, still fits in 32 bits.
          case Fmt::I32: i32.push_back(static_cast<std::int32_t>(v * 131072 + static_cast<std::int64_t>(gen.draw() % 65536))); break;
          case Fmt::U16: u16.push_back(static_cast<std::uint16_t>(std::clamp<std::int64_t>(v * 2 + 32768, 0, 65535))); break;
        }
      }
      switch (c.format) {
        case Fmt::F32: input_callback_f32(rig.pipeline, f32); break;
        case Fmt::I16: input_callback_i16(rig.pipeline, i16); break;
        case Fmt::I32: input_callback_i32(rig.pipeline, i32); break;
        case Fmt::U16: input_callback_u16(rig.pipeline, u16); break;
      }
    }
    auto chunks = rig.chunks();
    ASSERT_EQ(chunks.size(), c.chunks);
    const auto& first = chunks[0];
    // Guards the fixed indices below, which go up to 1599.
    ASSERT_EQ(first.size(), kChunkSamples);
    const std::size_t at[] = {0, 1, 2, 3, 100, 1000, 1599};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(first[at[i]], c.samples[i]) << "sample " << at[i];
    EXPECT_EQ(fnv1a(first), c.hash);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(rig.status->peak()), c.peak_bits);
  }
}

// 480 frames at a step of 3 give 160 samples, so a chunk of 1600 is complete on every tenth call.
// Nothing is taken from the queue, so its size is the running total: 0 after call 9, 1 after call
// 10, 3 after call 30.
TEST(SamplePipeline, AStereo48kDeliveryOf480FramesGivesExactly160Samples) {
  Rig rig(48000, 2);
  std::vector<float> delivery(960, 0.25f);
  for (int call = 1; call <= 30; ++call) {
    input_callback_f32(rig.pipeline, delivery);
    EXPECT_EQ(rig.queue.receiver.size(), static_cast<std::size_t>(call / 10)) << "call " << call;
  }
}

// Rebuilds the filter by hand next to the pipeline. Sample k holds the state after frame k - 1, so
// sample 0 is still the initial zero. Sample 1 is 0.5 * 0.9360, about 0.468, which scales to
// 15334.98 and is cut to 15334.
TEST(SamplePipeline, Mono16kOutputLagsTheFilterByOneFrame) {
  Rig rig(16000, 1);
  std::vector<float> input(1600, 0.5f);
  input_callback_f32(rig.pipeline, input);
  auto chunks = rig.chunks();
  ASSERT_EQ(chunks.size(), 1u);
  const float a = rig.pipeline.coefficient();
  float state = 0.0f;
  EXPECT_EQ(chunks[0][0], 0);  // a new stream's first sample
  for (std::size_t k = 1; k < 50; ++k) {
    // Keep this order of operations: another form of the same formula can round differently and
    // land one step away.
    state = (0.5f - state) * a + state;  // filtered frame k - 1
    EXPECT_EQ(chunks[0][k], static_cast<std::int16_t>(state * 32767.0f)) << k;
  }
}

// Five values in two channels make two full frames and half of a third. The average divides by the
// samples present; dividing by the channel count would report 0.45 for the last frame.
TEST(SamplePipeline, ShortLastFrameAveragesWhatIsLeft) {
  Rig rig(48000, 2);
  const float five[] = {0.1f, 0.1f, 0.2f, 0.2f, -0.9f};
  input_callback_f32(rig.pipeline, five);
  EXPECT_EQ(rig.status->peak(), 0.9f);  // the last frame is s4 alone, not s4 / 2
}

// Scaling by 32767 after limiting to the range -1 to 1 makes both ends symmetric, so -32768 can't
// occur. The level keeps the original 2.0, measured before the limit.
TEST(SamplePipeline, ClampsChunksButReportsTheFullPeak) {
  for (float level : {2.0f, -2.0f}) {
    SCOPED_TRACE(level);
    Rig rig(16000, 1);
    input_callback_f32(rig.pipeline, std::vector<float>(1600, level));
    auto chunks = rig.chunks();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].back(), level > 0 ? 32767 : -32767);
    for (std::int16_t s : chunks[0]) EXPECT_NE(s, -32768);
    EXPECT_EQ(rig.status->peak(), 2.0f);
  }
}

TEST(SamplePipeline, HeardOnlyAboveOnePercentAndPeakNeverFalls) {
  Rig rig(16000, 1);
  // Exactly 1 percent in either direction does not count as heard; the comparison is strict.
  const float at_threshold[] = {0.01f, -0.01f};
  input_callback_f32(rig.pipeline, at_threshold);
  EXPECT_FALSE(rig.status->heard());
  EXPECT_EQ(rig.status->peak(), 0.01f);

  const float loud[] = {0.0f, -0.5f};
  input_callback_f32(rig.pipeline, loud);
  // Silence and an empty delivery follow the loud frame to show that neither lowers the level nor
  // resets the heard flag.
  input_callback_f32(rig.pipeline, std::vector<float>(64, 0.0f));
  input_callback_f32(rig.pipeline, std::span<const float>());
  EXPECT_TRUE(rig.status->heard());
  EXPECT_EQ(rig.status->peak(), 0.5f);

  Rig just_above(16000, 1);
  // The smallest float above the threshold, so any slack in the comparison would show.
  const float above[] = {std::nextafter(0.01f, 1.0f)};
  input_callback_f32(just_above.pipeline, above);
  EXPECT_TRUE(just_above.status->heard());
}

TEST(SamplePipeline, IntegerFormatsConvertToFullScale) {
  struct Case {
    const char* name;
    std::function<void(SamplePipeline&)> deliver;
    float peak;
  };
  // 16-bit values are divided by 32768, so only the negative end reaches exactly 1.0. The largest
  // 32-bit value reaches it too, because it rounds up to 2^31 as a float. Unsigned samples have
  // 32768 subtracted first, which makes 32768 silence.
  const Case cases[] = {
      {"i16 min", [](SamplePipeline& p) { const std::int16_t s[] = {-32768}; input_callback_i16(p, s); }, 1.0f},
      {"i16 max", [](SamplePipeline& p) { const std::int16_t s[] = {32767}; input_callback_i16(p, s); }, 32767.0f / 32768.0f},
      {"i32 max", [](SamplePipeline& p) { const std::int32_t s[] = {2147483647}; input_callback_i32(p, s); }, 1.0f},
      {"u16 zero", [](SamplePipeline& p) { const std::uint16_t s[] = {0}; input_callback_u16(p, s); }, 1.0f},
      {"u16 mid", [](SamplePipeline& p) { const std::uint16_t s[] = {32768}; input_callback_u16(p, s); }, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(16000, 1);
    c.deliver(rig.pipeline);
    EXPECT_EQ(rig.status->peak(), c.peak);
  }
}

// The filter feeds its state back into itself, so a NaN that got in would stay forever, and an
// infinity would turn into one at the next subtraction.
TEST(SamplePipeline, OneBrokenSampleDoesNotSilenceTheStream) {
  for (float broken : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(broken);
    Rig rig(16000, 1);
    std::vector<float> input(3200, 0.5f);
    // The bad sample falls in the first chunk; the check is on the end of the second, more than
    // 3000 samples later.
    input[10] = broken;
    input_callback_f32(rig.pipeline, input);
    auto chunks = rig.chunks();
    ASSERT_EQ(chunks.size(), 2u);
    // The filter has long settled on the steady input again.
    EXPECT_EQ(chunks[1].back(), static_cast<std::int16_t>(0.5f * 32767.0f));
    if (std::isnan(broken)) EXPECT_EQ(rig.status->peak(), 0.5f);  // not a number: left out of the level
  }
}

// Taking zero as one channel keeps the frame size above zero, so each value is its own frame: the
// level is 0.4, not an average.
TEST(SamplePipeline, ZeroChannelsCountAsOne) {
  Rig rig(16000, 0);
  EXPECT_EQ(rig.pipeline.channels(), 1u);
  const float samples[] = {0.2f, -0.4f};
  input_callback_f32(rig.pipeline, samples);
  EXPECT_EQ(rig.status->peak(), 0.4f);
}

// The first delivery fills the only slot. The next one completes two more chunks that find no room
// and are lost, and the callback returns without waiting for the receiver. The sign of the samples
// tells which chunk survived.
TEST(SamplePipeline, AFullQueueDropsNewChunksAndKeepsTheQueuedOne) {
  Rig rig(16000, 1, /*capacity=*/1);
  std::vector<float> first(1600, 0.25f);
  input_callback_f32(rig.pipeline, first);
  input_callback_f32(rig.pipeline, std::vector<float>(3200, -0.25f));
  auto chunks = rig.chunks();
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_GT(chunks[0].back(), 0);  // the first chunk stayed; the later ones were dropped
  EXPECT_EQ(rig.status->peak(), 0.25f);
}

}  // namespace
}  // namespace norvu
