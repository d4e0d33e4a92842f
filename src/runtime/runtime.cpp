/*
 * Runs tasks on worker threads that a work guard keeps alive while idle; destruction drops queued
 * work, not draining it.
 */
#include "runtime/runtime.h"

namespace norvu {

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : work_(asio::make_work_guard(io_)), blocking_(blocking_threads) {
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() {
  work_.reset();
  io_.stop();
  blocking_.stop();
  blocking_.join();
}

}  // namespace norvu
