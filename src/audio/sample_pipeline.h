#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/audio_queue.h"
#include "audio/source_status.h"

namespace norvu {

// One-pole low-pass coefficient for a stream at `sample_rate` Hz (cut-off min(0.45 r, 7000 Hz)), in single
// precision throughout.
float lowpass_coefficient(std::uint32_t sample_rate);

// Turns one stream's deliveries (interleaved float frames at the device's rate) into 100 ms chunks of 16 kHz
// mono 16-bit audio for the source's queue, and reports each delivery's level. Owned by the stream's data
// callback and used only on the stream thread; it never blocks.
class SamplePipeline {
 public:
  // `sample_rate` must not be 0 (the stream open refuses such a device); a channel count of 0 counts as 1.
  SamplePipeline(std::uint32_t sample_rate, std::uint16_t channels, std::shared_ptr<SourceStatus> status,
                 AudioSender sender);

  void process(std::span<const float> samples);

  std::size_t channels() const { return channels_; }
  double step() const { return step_; }
  float coefficient() const { return lowpass_coefficient_; }

 private:
  // One delivery of `size` interleaved samples, each read as a float by `read(k)`.
  template <class Read>
  void run(Read read, std::size_t size);
  template <class Read>
  void filter_guarded(Read read, std::size_t size);
  void resample_filtered(std::size_t frames);
  void send_whole_chunks();

  std::vector<std::int16_t> pending_;
  std::size_t channels_;
  double step_;
  double position_ = 0.0;
  float last_sample_ = 0.0f;
  float lowpass_state_ = 0.0f;
  float lowpass_coefficient_;
  std::shared_ptr<SourceStatus> status_;
  AudioSender sender_;
  // The last delivery's filtered frames after the frame before them (the previous delivery's last), kept
  // between deliveries so that a delivery allocates only its finished chunks.
  std::vector<float> filtered_;

  friend void input_callback_i16(SamplePipeline&, std::span<const std::int16_t>);
  friend void input_callback_i32(SamplePipeline&, std::span<const std::int32_t>);
  friend void input_callback_u16(SamplePipeline&, std::span<const std::uint16_t>);
};

// The data callbacks, one per accepted device format: each converts to floats and runs the pipeline.
void input_callback_f32(SamplePipeline& pipeline, std::span<const float> samples);
void input_callback_i16(SamplePipeline& pipeline, std::span<const std::int16_t> samples);
void input_callback_i32(SamplePipeline& pipeline, std::span<const std::int32_t> samples);
void input_callback_u16(SamplePipeline& pipeline, std::span<const std::uint16_t> samples);

}  // namespace norvu
