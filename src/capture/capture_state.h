#pragma once
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "audio/audio_thread.h"
#include "capture/heard_finals.h"
#include "runtime/async_mutex.h"
#include "runtime/stop_watch.h"
#include "runtime/task_handle.h"

namespace norvu {

// A running recording: its two speech sessions (microphone first), its token refresher and monitor, its
// two audio threads (microphone first), and the two stop signals.
struct CaptureSession {
  std::vector<TaskHandle> session_tasks;
  std::vector<TaskHandle> helper_tasks;
  std::vector<std::thread> audio_threads;
  StopFlag stop_flag;  // raised once, when the recording stops; the audio threads poll it
  std::unique_ptr<StopSender> stop_tx;

  // Raises both stop signals.
  void signal_stop();
};

// The recording that runs, if any. The lock is held only to take a session out or put one in.
struct CaptureState {
  CaptureState() = default;
  CaptureState(const CaptureState&) = delete;
  CaptureState& operator=(const CaptureState&) = delete;
  // At exit a recording may still run: its threads are told to stop and joined, its tasks left to the run
  // time's own shutdown.
  ~CaptureState();

  AsyncMutex lock;
  std::optional<CaptureSession> session;  // guarded by lock
  // Recordings taken out by stop_capture whose last event ("stopped") has not gone out yet; a new
  // recording waits for them, so the page never sees an old recording's events after the new one's.
  std::vector<std::shared_ptr<Latch>> winding_down;  // guarded by lock

  // Starts run one at a time, so that a second start never finds a session stored behind its back.
  AsyncMutex starting;

  // The last recording's finals, kept for a page that comes back after its web process ended.
  std::shared_ptr<HeardFinals> heard = std::make_shared<HeardFinals>();
};

}  // namespace norvu
