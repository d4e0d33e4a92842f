#include "capture/capture_state.h"

namespace norvu {

void CaptureSession::signal_stop() {
  if (stop_flag) stop_flag->store(true);
  if (stop_tx) stop_tx->send(true);
}

CaptureState::~CaptureState() {
  if (!session) return;
  session->signal_stop();
  for (auto& thread : session->audio_threads)
    if (thread.joinable()) thread.join();
}

}  // namespace norvu
