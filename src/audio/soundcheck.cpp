#include "audio/soundcheck.h"

#include <thread>

#include "audio/capture_stream.h"

namespace norvu {

std::expected<float, std::string> soundcheck_task(AudioBackend& backend, AudioSource source,
                                                  boost::asio::any_io_executor executor,
                                                  std::chrono::milliseconds measure) {
  auto status = std::make_shared<SourceStatus>();
  auto queue = make_audio_queue(1, std::move(executor));
  auto lost = std::make_shared<std::atomic<bool>>(false);
  auto opened = open_capture_stream(backend, source, std::move(queue.sender), status, lost);
  if (!opened) return std::unexpected(opened.error());
  std::this_thread::sleep_for(measure);
  opened->stream.reset();  // waits for the stream thread: every delivery is counted in the peak now
  if (lost->load()) return std::unexpected(std::string("The requested device is no longer available. For example, it has been unplugged."));
  // A microphone always delivers, silence included; one that delivered nothing is dead. An output played
  // back in loopback may deliver nothing while it is silent, so there no audio is a level of 0.
  if (source == AudioSource::Microphone && status->frames() == 0)
    return std::unexpected(std::string("the device delivered no audio"));
  return status->peak();
}

}  // namespace norvu
