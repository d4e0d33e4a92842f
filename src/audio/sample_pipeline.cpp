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

void SamplePipeline::process(std::span<const float> samples) {
  // Downmix, filter and measure. The peak is taken on the unfiltered downmix.
  float peak = 0.0f;
  filtered_.clear();
  filtered_.reserve(samples.size() / channels_ + 1);
  for (std::size_t at = 0; at < samples.size(); at += channels_) {
    const std::size_t count = std::min(channels_, samples.size() - at);
    float sum = 0.0f;
    for (std::size_t k = 0; k < count; ++k) sum += samples[at + k];
    const float avg = sum / static_cast<float>(count);
    // A broken frame (not finite, or overflowing the filter) repeats the filter's last output instead of
    // poisoning the filter state, which would silence the rest of the stream.
    const float next = (avg - lowpass_state_) * lowpass_coefficient_ + lowpass_state_;
    if (std::isfinite(next)) lowpass_state_ = next;
    filtered_.push_back(lowpass_state_);
    const float level = std::fabs(avg);
    if (!std::isnan(level)) peak = std::max(peak, level);
  }
  if (status_) status_->count_frames(filtered_.size());

  // Linear resampling to 16 kHz: output at `position` lies between the frame before it and its own frame,
  // so it lags the input by one frame and never needs a frame that has not arrived.
  const std::size_t n = filtered_.size();
  if (n > 0 && step_ > 0.0) {
    while (position_ < static_cast<double>(n)) {
      const double whole = std::floor(position_);
      const std::size_t i = whole < 0.0 ? 0 : static_cast<std::size_t>(whole);
      const float prev = i == 0 ? last_sample_ : filtered_[i - 1];
      const float cur = filtered_[i];
      const float frac = static_cast<float>(position_ - static_cast<double>(i));
      pending_.push_back(to_pcm16((cur - prev) * frac + prev));
      position_ = step_ + position_;
    }
    position_ = position_ - static_cast<double>(n);
    last_sample_ = filtered_[n - 1];
  }

  std::size_t cut = 0;
  while (pending_.size() - cut >= kChunkSamples) {
    ready_.emplace_back(pending_.begin() + cut, pending_.begin() + cut + kChunkSamples);
    cut += kChunkSamples;
  }
  if (cut > 0) pending_.erase(pending_.begin(), pending_.begin() + cut);

  if (status_) {
    status_->raise_peak(peak);
    if (peak > kHeardLevel) status_->mark_heard();
  }

  // Never waits: a full or closed queue drops the chunk.
  for (auto& chunk : ready_) sender_.try_push(std::move(chunk));
  ready_.clear();
}

void input_callback_f32(SamplePipeline& pipeline, std::span<const float> samples) { pipeline.process(samples); }

void input_callback_i16(SamplePipeline& pipeline, std::span<const std::int16_t> samples) {
  auto& out = pipeline.converted_;
  out.resize(samples.size());
  for (std::size_t k = 0; k < samples.size(); ++k) out[k] = static_cast<float>(samples[k]) * 0x1p-15f;
  pipeline.process(out);
}

void input_callback_i32(SamplePipeline& pipeline, std::span<const std::int32_t> samples) {
  auto& out = pipeline.converted_;
  out.resize(samples.size());
  for (std::size_t k = 0; k < samples.size(); ++k) out[k] = static_cast<float>(samples[k]) * 0x1p-31f;
  pipeline.process(out);
}

void input_callback_u16(SamplePipeline& pipeline, std::span<const std::uint16_t> samples) {
  auto& out = pipeline.converted_;
  out.resize(samples.size());
  for (std::size_t k = 0; k < samples.size(); ++k) out[k] = (static_cast<float>(samples[k]) - 32768.0f) * 0x1p-15f;
  pipeline.process(out);
}

}  // namespace norvu
