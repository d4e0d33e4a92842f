#pragma once
#include <future>
#include <type_traits>

#include "platform/main_loop.h"

namespace norvu {

// Runs `work` on the main thread and waits for its result. Never call it while holding a lock the main
// thread may want.
template <class Work, class R = std::invoke_result_t<Work&>>
R call_on_main(Work work) {
  std::promise<R> promise;
  std::future<R> result = promise.get_future();
  run_on_main([&promise, &work] {
    if constexpr (std::is_void_v<R>) {
      work();
      promise.set_value();
    } else {
      promise.set_value(work());
    }
  });
  return result.get();
}

}  // namespace norvu
