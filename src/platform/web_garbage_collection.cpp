/*
 * Sets one variable, which only web processes started afterwards inherit.
 */
#include "platform/web_garbage_collection.h"

#include <glib.h>

namespace norvu {

void choose_web_garbage_collection() { g_setenv("JSC_useGenerationalGC", "false", FALSE); }

}  // namespace norvu
