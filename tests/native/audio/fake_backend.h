/*
 * A scripted audio backend for tests that run without sound hardware. A test puts a FakeDevice in
 * the slot of a source; the code under test looks it up, builds a stream on it and plays it. Each
 * built stream is recorded in streams with its callbacks, which the test then calls itself. The
 * record outlives the handle given to the caller, so a test can still see whether a stream was
 * released.
 */
#pragma once
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_backend.h"

namespace norvu::testing_audio {

// What the system offers for one source right now.
struct FakeDevice {
  std::string name = "Fake device";
  // An unexpected value here makes reading the configuration fail with that text.
  std::expected<StreamConfig, std::string> config = StreamConfig{48000, 2, SampleFormat::F32, "F32"};
  // When set, building fails with this text and no stream is recorded.
  std::optional<std::string> build_error;
  // When false, the stream is still built and recorded, but play() fails.
  bool can_play = true;
};

// One built stream: the test calls its callbacks as the stream thread would.
struct FakeStream {
  std::string device;
  StreamConfig config;
  StreamDataCallback on_data;
  StreamErrorCallback on_error;
  bool alive = true;
  bool played = false;
};

class FakeBackend final : public AudioBackend {
 public:
  // Indexed by the source's integer value, so this relies on the two sources being 0 and 1. An
  // empty slot means the system has no such device.
  std::optional<FakeDevice> devices[2];
  std::vector<std::shared_ptr<FakeStream>> streams;  // every stream built, in order
  // Counts failed lookups too, so tests can use it to count attempts to open.
  int default_lookups = 0;

  std::optional<FakeDevice>& device(AudioSource source) { return devices[static_cast<int>(source)]; }
  int alive_streams() const {
    int n = 0;
    for (auto& s : streams) n += s->alive;
    return n;
  }

  std::unique_ptr<AudioDevice> default_device(AudioSource source) override {
    ++default_lookups;
    if (!device(source)) return nullptr;
    // The handed-out device holds a copy, so changing the slot later affects the next lookup only.
    return std::make_unique<Device>(*device(source));
  }

  std::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(const AudioDevice& device,
                                                                             const StreamConfig& config,
                                                                             StreamDataCallback on_data,
                                                                             StreamErrorCallback on_error) override {
    // The cast holds only for devices that came from default_device of this class.
    const auto& spec = static_cast<const Device&>(device).spec;
    if (spec.build_error) return std::unexpected(*spec.build_error);
    // Records the configuration the caller asked for, which lets a test compare it with the one
    // the device offered.
    auto stream = std::make_shared<FakeStream>(FakeStream{spec.name, config, std::move(on_data), std::move(on_error)});
    streams.push_back(stream);
    return std::make_unique<Handle>(stream, spec.can_play);
  }

 private:
  struct Device final : AudioDevice {
    explicit Device(FakeDevice s) : spec(std::move(s)) {}
    std::string name() const override { return spec.name; }
    std::expected<StreamConfig, std::string> default_config() const override { return spec.config; }
    FakeDevice spec;
  };
  struct Handle final : InputStream {
    Handle(std::shared_ptr<FakeStream> s, bool can_play) : stream(std::move(s)), can_play(can_play) {}
    ~Handle() override {
      // Releasing drops the callbacks, with the pipeline and the lost flag they hold.
      stream->alive = false;
      stream->on_data = nullptr;
      stream->on_error = nullptr;
    }
    bool play() override {
      stream->played = can_play;
      return can_play;
    }
    std::shared_ptr<FakeStream> stream;
    bool can_play;
  };
};

}  // namespace norvu::testing_audio
