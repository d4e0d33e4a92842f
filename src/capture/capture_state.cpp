#include "capture/capture_state.h"

namespace norvu {

void CaptureSession::signal_stop() {
  if (stop_flag) stop_flag->store(true);
  if (stop_tx) stop_tx->send(true);
}

CaptureState::~CaptureState() {
  if (!session) return;
  // The run time has already ended its tasks; only the audio threads are left to stop.
  if (session->stop_flag) session->stop_flag->store(true);
  for (auto& thread : session->audio_threads)
    if (thread.joinable()) thread.join();
}

}  // namespace norvu
