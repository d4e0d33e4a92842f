#include "platform/freed_memory.h"

#include <gio/gio.h>
#include <malloc.h>

namespace norvu {

namespace {

void hand_back(GTask* task, gpointer, gpointer, GCancellable*) {
  malloc_trim(0);
  g_task_return_boolean(task, TRUE);
}

}  // namespace

FreedMemory::~FreedMemory() {
  if (timer_ != 0) g_source_remove(timer_);
}

void FreedMemory::passed(std::size_t bytes) {
  if (bytes < kLargeBytes) return;
  // Counted from the last one: a start reading many heads hands back once, when it is done.
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = g_timeout_add(kQuietMs, &FreedMemory::on_quiet, this);
}

gboolean FreedMemory::on_quiet(gpointer data) {
  static_cast<FreedMemory*>(data)->timer_ = 0;
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_run_in_thread(task, &hand_back);
  g_object_unref(task);
  return G_SOURCE_REMOVE;
}

}  // namespace norvu
