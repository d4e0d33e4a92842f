#include "audio/soundcheck.h"

#include <thread>

#include "audio/capture_stream.h"

namespace norvu {

namespace {

using namespace std::chrono_literals;

// How often the wait for a late first delivery looks, and how long it lets that delivery's rest come in.
constexpr auto kFirstDataPoll = 10ms;
constexpr auto kLateDataSettle = 50ms;

}  // namespace

std::expected<float, std::string> soundcheck_task(AudioBackend& backend, AudioSource source,
                                                  boost::asio::any_io_executor executor,
                                                  std::chrono::milliseconds measure,
                                                  std::chrono::milliseconds first_data_limit) {
  auto status = std::make_shared<SourceStatus>();
  auto queue = make_audio_queue(1, std::move(executor));
  auto lost = std::make_shared<std::atomic<bool>>(false);
  const auto opened_at = std::chrono::steady_clock::now();
  auto opened = open_capture_stream(backend, source, std::move(queue.sender), status, lost);
  if (!opened) return std::unexpected(opened.error());
  std::this_thread::sleep_for(measure);
  if (status->frames() == 0) {
    const auto limit = opened_at + first_data_limit;
    while (status->frames() == 0 && !lost->load() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(kFirstDataPoll);
    if (status->frames() > 0) std::this_thread::sleep_for(kLateDataSettle);
  }
  opened->stream.reset();  // waits for the stream thread: every delivery is counted in the peak now
  if (lost->load()) return std::unexpected(std::string("The requested device is no longer available. For example, it has been unplugged."));
  // A microphone always delivers, silence included; one that delivered nothing is dead. An output played
  // back in loopback may deliver nothing while it is silent, so there no audio is a level of 0.
  if (source == AudioSource::Microphone && status->frames() == 0)
    return std::unexpected(std::string("the device delivered no audio"));
  return status->peak();
}

}  // namespace norvu
