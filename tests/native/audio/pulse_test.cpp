// Against the private sound server of the test run: a null sink (the default output) and a pipe source (the
// default microphone) whose FIFO the test writes to.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/audio_thread.h"
#include "audio/soundcheck.h"
#include "platform/pulse_capture.h"

namespace norvu {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Empties what earlier tests left in the FIFO: the pipe source does not read it while nobody records.
void drain_microphone_pipe() {
  const int fd = ::open(std::getenv("NORVU_PULSE_PIPE"), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return;
  char buffer[4096];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
  ::close(fd);
}

// sox makes the signal; the test writes it into the FIFO at the rate the source plays it, since the pipe
// source takes whatever is written at once.
class MicrophoneFeed {
 public:
  MicrophoneFeed(const std::string& sox_effect, std::chrono::milliseconds length) {
    const std::string command = "sox -D -n -t raw -r 16000 -e signed -b 16 -c 1 - synth " +
                                std::to_string(length.count() / 1000.0) + " " + sox_effect;
    signal_ = run(command);
    drain_microphone_pipe();
    writer_ = std::jthread([this](std::stop_token stop) {
      // Read-write and non-blocking: opening never waits for the source, and a source that goes away (its
      // FIFO unlinked) makes writes fail instead of blocking.
      const int fd = ::open(std::getenv("NORVU_PULSE_PIPE"), O_RDWR | O_NONBLOCK);
      if (fd < 0) return;
      constexpr std::size_t kBlock = 320;  // 10 ms
      auto next = std::chrono::steady_clock::now();
      for (std::size_t at = 0; at < signal_.size() && !stop.stop_requested(); at += kBlock) {
        (void)::write(fd, signal_.data() + at, std::min(kBlock, signal_.size() - at));
        next += 10ms;
        std::this_thread::sleep_until(next);
      }
      ::close(fd);
    });
  }

  // Waits until the whole signal is written.
  void finish() { writer_.join(); }

 private:
  std::string signal_;
  std::jthread writer_;
};

class SoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("PULSE_SERVER") || !std::getenv("NORVU_PULSE_PIPE")) GTEST_SKIP() << "no private sound server";
    // Unloading the pipe source closes the FIFO under a writer: its writes must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
  }
  boost::asio::io_context io;
  std::shared_ptr<AudioBackend> backend = make_pulse_audio_backend();
};

TEST_F(SoundServer, SoundCheckMeasuresTheMicrophonesLevel) {
  struct Case {
    const char* effect;
    float low, high;
  };
  for (const Case& c : {Case{"sine 440 vol 0.5", 0.48f, 0.51f}, Case{"sine 300 vol 0.125", 0.11f, 0.13f},
                        Case{"sine 440 vol 0", 0.0f, 0.0f}}) {
    SCOPED_TRACE(c.effect);
    MicrophoneFeed feed(c.effect, 2000ms);
    std::this_thread::sleep_for(100ms);
    auto level = soundcheck_task(*backend, AudioSource::Microphone, io.get_executor());
    ASSERT_TRUE(level) << level.error();
    EXPECT_GE(*level, c.low);
    EXPECT_LE(*level, c.high);
  }
}

TEST_F(SoundServer, SoundCheckOfAMicrophoneThatDeliversNothingIsAnError) {
  // Nobody writes to the pipe: the source never delivers a frame.
  drain_microphone_pipe();
  auto level = soundcheck_task(*backend, AudioSource::Microphone, io.get_executor());
  ASSERT_FALSE(level);
  EXPECT_EQ(level.error(), "the device delivered no audio");
}

// A silent output may deliver nothing at all in loopback: that is a level of 0, not an error.
TEST_F(SoundServer, SoundCheckOfASilentOutputIsZero) {
  auto quiet = soundcheck_task(*backend, AudioSource::Loopback, io.get_executor());
  ASSERT_TRUE(quiet) << quiet.error();
  EXPECT_EQ(*quiet, 0.0f);
}

// A steady tone played into the default output for as long as it lives, through the server's own player.
class OutputTone {
 public:
  explicit OutputTone(const std::string& sox_effect) {
    file_ = std::string(std::getenv("NORVU_PULSE_PIPE")) + ".tone.wav";
    run("sox -D -n -r 48000 -e signed -b 16 -c 2 " + file_ + " synth 60 " + sox_effect);
    std::vector<std::string> words = {"paplay", std::string("--device=") + std::getenv("NORVU_PULSE_SINK"), file_};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "paplay", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~OutputTone() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::remove(file_.c_str());
  }
  bool playing() const { return pid_ > 0; }

 private:
  std::string file_;
  pid_t pid_ = -1;
};

// Each probe opens a new monitor stream for a moment; it must still catch a playing output nearly every time.
TEST_F(SoundServer, SoundCheckHearsAPlayingOutputNearlyEveryTime) {
  {
    OutputTone tone("sine 440 vol 0.5");
    ASSERT_TRUE(tone.playing());
    std::this_thread::sleep_for(500ms);
    int heard = 0;
    std::string levels;
    for (int i = 0; i < 20; ++i) {
      auto level = soundcheck_task(*backend, AudioSource::Loopback, io.get_executor());
      ASSERT_TRUE(level) << level.error();
      if (*level > 0.0f) ++heard;
      levels += std::to_string(*level) + " ";
    }
    EXPECT_GE(heard, 19) << levels;
  }
  // The player is gone: the output is silent again.
  std::this_thread::sleep_for(200ms);
  auto quiet = soundcheck_task(*backend, AudioSource::Loopback, io.get_executor());
  ASSERT_TRUE(quiet) << quiet.error();
  EXPECT_EQ(*quiet, 0.0f);
}

// Runs one source's audio thread for real and counts what reaches its queue.
struct LiveSource {
  LiveSource(AudioSource source, std::shared_ptr<AudioBackend> backend) {
    auto thread = start_audio_thread(stop, std::move(queue.sender), status, source, std::move(backend));
    EXPECT_TRUE(thread);
    if (thread) worker = std::move(*thread);
    asio::co_spawn(
        io,
        [this]() -> asio::awaitable<void> {
          while (co_await queue.receiver.next()) ++chunks;
        },
        asio::detached);
    pump = std::jthread([this](std::stop_token token) {
      while (!token.stop_requested()) io.run_for(20ms);
    });
  }
  ~LiveSource() {
    stop->store(true);
    if (worker.joinable()) worker.join();
    pump.request_stop();
  }
  // Waits until the warning is `expected` (nothing for none).
  bool wait_for_warning(const std::optional<std::string>& expected, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (status->warning() == expected) return true;
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "warning is " << status->warning().value_or("none");
    return false;
  }

  boost::asio::io_context io;
  AudioQueue queue = make_audio_queue(kRecordingQueueChunks, io.get_executor());
  std::shared_ptr<SourceStatus> status = std::make_shared<SourceStatus>();
  StopFlag stop = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> chunks{0};
  std::thread worker;
  std::jthread pump;
};

// Every second of audio the microphone hears reaches the queue as ten chunks.
TEST_F(SoundServer, ARecordingDeliversTenChunksASecond) {
  drain_microphone_pipe();
  LiveSource mic(AudioSource::Microphone, backend);
  std::this_thread::sleep_for(300ms);
  MicrophoneFeed("sine 440 vol 0.2", 2000ms).finish();
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (mic.chunks.load() < 20 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(300ms);
  // The output lags its input by one frame, so the twentieth chunk may miss its last sample.
  EXPECT_GE(mic.chunks.load(), 19);
  EXPECT_LE(mic.chunks.load(), 20);
  EXPECT_EQ(mic.status->warning(), std::nullopt);
}

TEST_F(SoundServer, LosingTheMicrophoneWarnsAndItsReturnClearsTheWarning) {
  MicrophoneFeed feed("sine 440 vol 0.3", 20000ms);
  LiveSource mic(AudioSource::Microphone, backend);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!mic.status->heard() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(mic.status->heard());

  const std::string module = run("pactl list short modules | awk '$2 == \"module-pipe-source\" {print $1}'");
  ASSERT_FALSE(module.empty());
  run("pactl unload-module " + module);
  mic.wait_for_warning("Lost the microphone. Reconnecting\u2026", 2s);
  // The null sink's monitor becomes the default source; a monitor is no microphone.
  mic.wait_for_warning(
      "Your mic could not start (no microphone found). Only the other side is transcribed. Check Settings > "
      "Privacy & security > Microphone.",
      3s);

  run(std::string("pactl load-module module-pipe-source source_name=norvu_pipe file=") + std::getenv("NORVU_PULSE_PIPE") +
      " format=s16le rate=16000 channels=1 source_properties=device.description=Norvu-pipe-source");
  run("pactl set-default-source norvu_pipe");
  mic.wait_for_warning(std::nullopt, 5s);
}

TEST_F(SoundServer, ANewDefaultOutputIsFollowedWithoutAWarning) {
  LiveSource loopback(AudioSource::Loopback, backend);
  std::this_thread::sleep_for(500ms);
  const std::string module =
      run("pactl load-module module-null-sink sink_name=norvu_other sink_properties=device.description=Norvu-other");
  ASSERT_FALSE(module.empty());
  run("pactl set-default-sink norvu_other");
  const std::string other_monitor = run("pactl list short sources | awk '$2 == \"norvu_other.monitor\" {print $1}'");
  // Our one recording stream moves over to the new output's monitor within a device check (2 s).
  std::string on;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    on = run("pactl list short source-outputs | awk '{print $2}'");
    if (on == other_monitor) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(on, other_monitor);
  EXPECT_EQ(loopback.status->warning(), std::nullopt);
  run("pactl set-default-sink norvu_null");
  run("pactl unload-module " + module);
}

}  // namespace
}  // namespace norvu
