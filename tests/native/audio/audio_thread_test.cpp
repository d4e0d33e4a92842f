#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <functional>

#include "audio/audio_thread.h"
#include "fake_backend.h"

namespace norvu {
namespace {

using namespace std::chrono_literals;
using testing_audio::FakeBackend;
using testing_audio::FakeDevice;

// Virtual time: every sleep returns at once, having advanced the clock and run the scenario's script.
class ScriptedClock final : public AudioThreadClock {
 public:
  std::function<void(std::chrono::milliseconds now)> script;
  std::chrono::milliseconds elapsed{0};
  time_point now() override { return time_point(elapsed); }
  void sleep(std::chrono::milliseconds d) override {
    elapsed += d;
    if (script) script(elapsed);
  }
};

struct Scenario {
  boost::asio::io_context io;
  std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
  std::shared_ptr<SourceStatus> status = std::make_shared<SourceStatus>();
  StopFlag stop = std::make_shared<std::atomic<bool>>(false);
  ScriptedClock clock;
  std::vector<std::pair<std::chrono::milliseconds, std::string>> warnings;  // each change, "" for none

  void run(AudioSource source, std::function<void(std::chrono::milliseconds)> script) {
    clock.script = [this, script = std::move(script)](std::chrono::milliseconds now) {
      script(now);
      if (now > std::chrono::minutes(2) && !stop->exchange(true)) ADD_FAILURE() << "the thread never stopped";
      const std::string current = status->warning().value_or("");
      if (warnings.empty() ? !current.empty() : warnings.back().second != current) warnings.emplace_back(now, current);
    };
    auto queue = make_audio_queue(4, io.get_executor());
    audio_capture_thread(stop, queue.sender, status, source, backend, clock);
  }
};

TEST(AudioThread, LostMicrophoneWarnsRetriesAndRecovers) {
  Scenario s;
  s.backend->device(AudioSource::Microphone) = FakeDevice{"Built-in mic"};
  s.run(AudioSource::Microphone, [&](std::chrono::milliseconds now) {
    if (now == 5000ms) {  // unplugged: the stream reports it and the system has no microphone left
      s.backend->streams.back()->on_error();
      s.backend->device(AudioSource::Microphone).reset();
    }
    if (now >= 13000ms && !s.backend->device(AudioSource::Microphone))
      s.backend->device(AudioSource::Microphone) = FakeDevice{"USB mic"};  // seen by the retry at 15 s
    if (now >= 20000ms) s.stop->store(true);
  });
  const std::string failed =
      "Your mic could not start (no microphone found). Only the other side is transcribed. Check Settings > Privacy "
      "& security > Microphone.";
  // Each warning is set before the pause that follows it; the script sees it at the end of that pause: lost at
  // 5 s, seen within a watch pass, reopened 1 s later and failing every 3 s until the new microphone is there.
  EXPECT_EQ(s.warnings, (std::vector<std::pair<std::chrono::milliseconds, std::string>>{
                            {6000ms, "Lost the microphone. Reconnecting\u2026"},
                            {9000ms, failed},
                            {15100ms, ""},
                        }));
  ASSERT_EQ(s.backend->streams.size(), 2u);
  EXPECT_EQ(s.backend->streams[1]->device, "USB mic");
  EXPECT_EQ(s.backend->alive_streams(), 0);
}

TEST(AudioThread, ANewDefaultDeviceIsPickedUpQuietlyButASameNamedOneIsNot) {
  Scenario s;
  s.backend->device(AudioSource::Loopback) = FakeDevice{"Speakers"};
  std::chrono::milliseconds reopened_at{0};
  s.run(AudioSource::Loopback, [&](std::chrono::milliseconds now) {
    if (now == 3000ms) s.backend->device(AudioSource::Loopback) = FakeDevice{"Headphones"};
    if (now == 10000ms) {
      FakeDevice twin{"Headphones"};
      twin.config = StreamConfig{16000, 1, SampleFormat::I16, "I16"};
      s.backend->device(AudioSource::Loopback) = twin;
    }
    if (reopened_at == 0ms && s.backend->streams.size() == 2) reopened_at = now;
    if (now >= 20000ms) s.stop->store(true);
  });
  EXPECT_TRUE(s.warnings.empty());
  ASSERT_EQ(s.backend->streams.size(), 2u);
  EXPECT_EQ(s.backend->streams[1]->device, "Headphones");
  EXPECT_GT(reopened_at, 3000ms);
  EXPECT_LE(reopened_at, 5200ms);  // within one device check (every 2 s) and a watch pass
  EXPECT_EQ(s.backend->alive_streams(), 0);
}

TEST(AudioThread, FailedOpensRetryEveryThreeSecondsUntilStopped) {
  Scenario s;
  FakeDevice odd{"Odd device"};
  odd.config = StreamConfig{48000, 2, SampleFormat::Unsupported, "U8"};
  s.backend->device(AudioSource::Loopback) = odd;
  std::vector<std::chrono::milliseconds> pauses_ended;
  s.run(AudioSource::Loopback, [&](std::chrono::milliseconds now) {
    pauses_ended.push_back(now);
    if (now == 6000ms) s.stop->store(true);  // raised during the second pause: no further open follows it
  });
  EXPECT_EQ(pauses_ended, (std::vector<std::chrono::milliseconds>{3000ms, 6000ms}));
  EXPECT_EQ(s.backend->default_lookups, 2);
  EXPECT_EQ(s.status->warning(),
            "Couldn't capture the call audio (unsupported sample format U8). Only your side is transcribed.");
}

TEST(AudioThread, StopWhileOpenReleasesWithinOneWatchPass) {
  Scenario s;
  s.backend->device(AudioSource::Microphone) = FakeDevice{"Mic"};
  s.run(AudioSource::Microphone, [&](std::chrono::milliseconds now) {
    if (now >= 1000ms) s.stop->store(true);
  });
  EXPECT_EQ(s.clock.elapsed, 1000ms);
  EXPECT_EQ(s.backend->alive_streams(), 0);
  EXPECT_EQ(s.status->warning(), std::nullopt);
}

}  // namespace
}  // namespace norvu
