#pragma once
#include <functional>

namespace norvu {

// Runs `work` on the main thread (the GLib main loop); from the main thread itself it runs at once.
void run_on_main(std::function<void()> work);

// Queues `work` for a later turn of the main loop, even from the main thread.
void post_to_main(std::function<void()> work);

// Runs one turn of the main loop without waiting; false when nothing was ready.
bool main_loop_turn();

}  // namespace norvu
