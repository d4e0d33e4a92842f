#include "audio/sample_pipeline.h"

#include <algorithm>
#include <cmath>

namespace norvu {

namespace {

constexpr std::uint32_t kOutputRate = 16000;
constexpr float kHeardLevel = 0.01f;

std::int16_t to_pcm16(float v) {
  if (std::isnan(v)) return 0;
  // After the clamp the product lies within ±32767, so -32768 never appears.
  return static_cast<std::int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
}

// How each format's samples read as floats. The integer formats scale by powers of two, which is exact, so
// reading them while downmixing gives the very floats that converting the whole delivery first would.
struct ReadF32 {
  const float* at;
  float operator()(std::size_t k) const { return at[k]; }
};
struct ReadI16 {
  const std::int16_t* at;
  float operator()(std::size_t k) const { return static_cast<float>(at[k]) * 0x1p-15f; }
};
struct ReadI32 {
  const std::int32_t* at;
  float operator()(std::size_t k) const { return static_cast<float>(at[k]) * 0x1p-31f; }
};
struct ReadU16 {
  const std::uint16_t* at;
  float operator()(std::size_t k) const { return (static_cast<float>(at[k]) - 32768.0f) * 0x1p-15f; }
};

// The mean of `count` samples from `first`: summed from zero in order, then divided, as the output tables
// were made (the order of the additions is part of the output).
template <class Read>
float frame_mean(const Read& read, std::size_t first, std::size_t count) {
  float sum = 0.0f;
  for (std::size_t k = 0; k < count; ++k) sum += read(first + k);
  return sum / static_cast<float>(count);
}

// Downmixes, measures and filters `frames` frames into `out`, without the guard against broken frames: a
// compare and select on the filter's chain of dependent steps would double its latency. Once a step is not
// finite, every later state stays not finite (the coefficient is positive and finite), so the caller
// learns from the end state alone whether the guard would have acted. Answers the peak of the downmix.
template <class Mean>
float filter_unguarded(const Mean& mean, std::size_t frames, float coefficient, float& state, float* out) {
  float peak = 0.0f;
  float s = state;
  for (std::size_t f = 0; f < frames; ++f) {
    const float avg = mean(f);
    const float level = std::fabs(avg);
    peak = peak < level ? level : peak;  // a level that is not a number is left out
    s = (avg - s) * coefficient + s;
    out[f] = s;
  }
  state = s;
  return peak;
}

}  // namespace

float lowpass_coefficient(std::uint32_t sample_rate) {
  const float rate = static_cast<float>(sample_rate);
  const float cutoff = std::min(rate * 0.45f, 7000.0f);
  const float x = (cutoff * -6.2831855f) / rate;
  return 1.0f - std::exp(x);
}

SamplePipeline::SamplePipeline(std::uint32_t sample_rate, std::uint16_t channels,
                               std::shared_ptr<SourceStatus> status, AudioSender sender)
    : channels_(channels == 0 ? 1 : channels),
      step_(static_cast<double>(sample_rate) / kOutputRate),
      lowpass_coefficient_(lowpass_coefficient(sample_rate)),
      status_(std::move(status)),
      sender_(std::move(sender)) {
  pending_.reserve(2 * kChunkSamples);
}

template <class Read>
void SamplePipeline::run(Read read, std::size_t size) {
  // Downmix, filter and measure. The peak is taken on the unfiltered downmix; a short last frame averages
  // what is left of it.
  const std::size_t whole = size / channels_;
  const std::size_t frames = whole + (size % channels_ != 0 ? 1 : 0);
  filtered_.resize(frames + 1);
  filtered_[0] = last_sample_;
  float* out = filtered_.data() + 1;
  const float a = lowpass_coefficient_;
  float state = lowpass_state_;
  float peak = 0.0f;
  switch (channels_) {
    case 1:
      peak = filter_unguarded([&](std::size_t f) { return (0.0f + read(f)) / 1.0f; }, whole, a, state, out);
      break;
    case 2:
      peak = filter_unguarded([&](std::size_t f) { return (0.0f + read(2 * f) + read(2 * f + 1)) / 2.0f; }, whole,
                              a, state, out);
      break;
    default:
      peak = filter_unguarded([&](std::size_t f) { return frame_mean(read, f * channels_, channels_); }, whole, a,
                              state, out);
  }
  if (whole < frames) {
    const float short_peak = filter_unguarded(
        [&](std::size_t) { return frame_mean(read, whole * channels_, size - whole * channels_); }, 1, a, state,
        out + whole);
    peak = peak < short_peak ? short_peak : peak;
  }
  if (std::isfinite(state)) lowpass_state_ = state;
  else filter_guarded(read, size);
  if (status_) status_->count_frames(frames);

  resample_filtered(frames);
  if (status_) {
    status_->raise_peak(peak);
    if (peak > kHeardLevel) status_->mark_heard();
  }
  send_whole_chunks();
}

// The filter again from the delivery's first frame, for a delivery that holds a broken frame (not finite,
// or overflowing the filter): such a frame repeats the filter's last output instead of poisoning the
// filter state, which would silence the rest of the stream.
template <class Read>
void SamplePipeline::filter_guarded(Read read, std::size_t size) {
  float* out = filtered_.data() + 1;
  for (std::size_t at = 0, f = 0; at < size; at += channels_, ++f) {
    const float avg = frame_mean(read, at, std::min(channels_, size - at));
    const float next = (avg - lowpass_state_) * lowpass_coefficient_ + lowpass_state_;
    if (std::isfinite(next)) lowpass_state_ = next;
    out[f] = lowpass_state_;
  }
}

// Linear resampling to 16 kHz: output at `position` lies between the frame before it and its own frame,
// so it lags the input by one frame and never needs a frame that has not arrived.
void SamplePipeline::resample_filtered(std::size_t frames) {
  if (frames == 0 || !(step_ > 0.0)) return;
  const float* g = filtered_.data();  // g[i] is the frame before frame i of this delivery
  const double end = static_cast<double>(frames);
  const std::size_t start = pending_.size();
  pending_.resize(start + static_cast<std::size_t>((end - position_) / step_) + 2);
  std::int16_t* out = pending_.data() + start;
  std::int16_t* room_end = pending_.data() + pending_.size();
  double position = position_;  // never negative
  while (position < end) {
    if (out == room_end) {  // only when rounding in the running position gives one more sample than counted
      const std::size_t used = static_cast<std::size_t>(out - pending_.data());
      pending_.resize(used + 16);
      out = pending_.data() + used;
      room_end = pending_.data() + pending_.size();
    }
    const std::size_t i = static_cast<std::size_t>(position);
    const float prev = g[i];
    const float cur = g[i + 1];
    const float frac = static_cast<float>(position - static_cast<double>(i));
    *out++ = to_pcm16((cur - prev) * frac + prev);
    position = step_ + position;
  }
  pending_.resize(static_cast<std::size_t>(out - pending_.data()));
  position_ = position - end;
  last_sample_ = g[frames];
}

// Never waits: a full or closed queue drops the chunk.
void SamplePipeline::send_whole_chunks() {
  std::size_t cut = 0;
  while (pending_.size() - cut >= kChunkSamples) {
    sender_.try_push(AudioChunk(pending_.begin() + cut, pending_.begin() + cut + kChunkSamples));
    cut += kChunkSamples;
  }
  if (cut > 0) pending_.erase(pending_.begin(), pending_.begin() + cut);
}

void SamplePipeline::process(std::span<const float> samples) { run(ReadF32{samples.data()}, samples.size()); }

void input_callback_f32(SamplePipeline& pipeline, std::span<const float> samples) { pipeline.process(samples); }

void input_callback_i16(SamplePipeline& pipeline, std::span<const std::int16_t> samples) {
  pipeline.run(ReadI16{samples.data()}, samples.size());
}

void input_callback_i32(SamplePipeline& pipeline, std::span<const std::int32_t> samples) {
  pipeline.run(ReadI32{samples.data()}, samples.size());
}

void input_callback_u16(SamplePipeline& pipeline, std::span<const std::uint16_t> samples) {
  pipeline.run(ReadU16{samples.data()}, samples.size());
}

}  // namespace norvu
