/*
 * Tests open_capture_stream against the fake backend, from the device lookup to the release of the
 * stream. Each case builds its own Opening, scripts the device the backend will offer, and opens
 * it. Failed opens must return their exact text and let go of the status, the lost flag and the
 * queue's sender. Successful opens are driven by calling the stored callbacks by hand, and must
 * release the same things once the stream is reset.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "audio/capture_stream.h"
#include "fake_backend.h"

namespace norvu {
namespace {

using testing_audio::FakeBackend;
using testing_audio::FakeDevice;

// Everything one open needs. io comes before queue because members are initialised in declaration
// order and the queue takes its executor.
struct Opening {
  boost::asio::io_context io;
  FakeBackend backend;
  std::shared_ptr<SourceStatus> status = std::make_shared<SourceStatus>();
  LostFlag lost = std::make_shared<std::atomic<bool>>(false);
  AudioQueue queue = make_audio_queue(8, io.get_executor());

  // Moves the queue's sender away, so an Opening is good for one open only.
  std::expected<OpenStream, std::string> open(AudioSource source) {
    return open_capture_stream(backend, source, std::move(queue.sender), status, lost);
  }
  // Only the test's own references are left: the open let go of everything it was given.
  void expect_all_released() {
    EXPECT_EQ(status.use_count(), 1);
    EXPECT_EQ(lost.use_count(), 1);
    // The queue's only sender is gone: its receiver sees the end.
    bool ended = false;
    boost::asio::co_spawn(
        io, [&]() -> boost::asio::awaitable<void> { ended = !(co_await queue.receiver.next()); }, boost::asio::detached);
    // The time limit keeps a leaked sender from hanging the test: the receiver would go on
    // waiting, ended would stay false, and the check below would fail.
    io.run_for(std::chrono::seconds(2));
    EXPECT_TRUE(ended);
  }
};

// Each case fails at a different stage: no device, no usable configuration, a refused build, or a
// stream that is built but won't play.
TEST(CaptureStream, FailedOpensGiveTheirTextAndReleaseEverything) {
  struct Case {
    const char* what;
    AudioSource source;
    std::optional<FakeDevice> device;
    std::string error;
  };
  FakeDevice u8;
  u8.config = StreamConfig{48000, 2, SampleFormat::Unsupported, "U8"};
  FakeDevice gone;
  gone.config = std::unexpected(std::string("The requested device is no longer available. For example, it has been unplugged."));
  FakeDevice refused;
  refused.build_error = "The requested stream configuration is not supported by the device.";
  FakeDevice stopped;
  stopped.can_play = false;
  FakeDevice zero_rate;
  zero_rate.config = StreamConfig{0, 2, SampleFormat::I16, "I16"};
  const Case cases[] = {
      {"no microphone", AudioSource::Microphone, std::nullopt, "no microphone found"},
      {"no output", AudioSource::Loopback, std::nullopt, "no speakers or headset found"},
      {"unsupported format", AudioSource::Microphone, u8, "unsupported sample format U8"},
      {"configuration error", AudioSource::Loopback, gone,
       "The requested device is no longer available. For example, it has been unplugged."},
      {"build error", AudioSource::Microphone, refused, *refused.build_error},
      {"cannot start", AudioSource::Microphone, stopped, "the device associated with the stream is no longer available"},
      {"rate of zero", AudioSource::Microphone, zero_rate, "unsupported sample rate 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Opening o;
    // An empty optional makes the fake return no device at all, which gives the two "found"
    // messages their source-specific wording.
    o.backend.device(c.source) = c.device;
    auto opened = o.open(c.source);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), c.error);
    // This matters most for the case that cannot start: its stream was already built, so the
    // failed open has to destroy it.
    EXPECT_EQ(o.backend.alive_streams(), 0);
    o.expect_all_released();
  }
}

// Delivers one stereo frame per format and checks the level. The two channels are averaged first:
// 0.5 and -0.25 give 0.125, and for I32 -0.5 and 0 give -0.25, whose magnitude is 0.25. U16 is
// centred on 32768, so 0 is full scale.
TEST(CaptureStream, OpensTheDefaultDeviceInItsOwnFormatAndFeedsThePipeline) {
  struct Case {
    SampleFormat format;
    std::vector<std::byte> delivery;  // one frame of the device's two channels
    float peak;
  };
  auto bytes = [](auto... values) {
    std::vector<std::byte> out;
    // The braced list needs all values to have one type, so callers spell out the integer type;
    // that type also sets how many bytes each sample takes.
    for (auto v : {values...}) {
      auto* p = reinterpret_cast<const std::byte*>(&v);
      out.insert(out.end(), p, p + sizeof v);
    }
    return out;
  };
  const Case cases[] = {
      {SampleFormat::F32, bytes(0.5f, -0.25f), 0.125f},
      {SampleFormat::I16, bytes(std::int16_t{16384}, std::int16_t{16384}), 0.5f},
      {SampleFormat::I32, bytes(std::int32_t{-1073741824}, std::int32_t{0}), 0.25f},
      {SampleFormat::U16, bytes(std::uint16_t{0}, std::uint16_t{0}), 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    Opening o;
    FakeDevice device;
    device.name = "Headset";
    // 44100 differs from the fake's default of 48000, so the rate check below shows that the
    // device's own configuration was used.
    device.config = StreamConfig{44100, 2, c.format, ""};
    o.backend.device(AudioSource::Loopback) = device;
    auto opened = o.open(AudioSource::Loopback);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->device_name, "Headset");
    ASSERT_EQ(o.backend.streams.size(), 1u);
    // The reference stays valid after the reset below because the backend keeps shared ownership
    // of every stream it built.
    auto& stream = *o.backend.streams[0];
    EXPECT_TRUE(stream.played);
    EXPECT_EQ(stream.config.sample_rate, 44100u);
    stream.on_data(c.delivery);
    // The level is there after a single frame, long before a chunk is full. Exact comparison works
    // because these fractions have exact float values.
    EXPECT_EQ(o.status->peak(), c.peak);

    EXPECT_FALSE(o.lost->load());
    stream.on_error();
    EXPECT_TRUE(o.lost->load());

    // Destroying the handle clears the callbacks, and with them the last references the open had
    // passed on.
    opened->stream.reset();
    EXPECT_FALSE(stream.alive);
    o.expect_all_released();
  }
}

// A device with no readable name opens normally.
TEST(CaptureStream, AnUnreadableNameIsEmpty) {
  Opening o;
  FakeDevice device;
  device.name = "";
  o.backend.device(AudioSource::Microphone) = device;
  auto opened = o.open(AudioSource::Microphone);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->device_name, "");
}

}  // namespace
}  // namespace norvu
