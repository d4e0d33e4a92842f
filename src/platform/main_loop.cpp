#include "platform/main_loop.h"

#include <glib.h>
#include <unistd.h>

#include <memory>

namespace norvu {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// The process's first thread is the one that turns the GLib main loop. Other threads must never run
// main-thread work themselves, even when the loop is idle or has ended and its context is free to take:
// at shutdown that would touch windows that are already gone.
bool on_main_thread() { return gettid() == getpid(); }

}  // namespace

void run_on_main(std::function<void()> work) {
  if (on_main_thread()) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)),
                               destroy);
    return;
  }
  post_to_main(std::move(work));
}

void post_to_main(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)), destroy);
}

bool main_loop_turn() { return g_main_context_iteration(nullptr, FALSE); }

}  // namespace norvu
