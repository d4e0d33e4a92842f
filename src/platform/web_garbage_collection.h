#pragma once

namespace norvu {

// The web process's JavaScript collector. WebKit collects a shown page's garbage in the idle time between
// its frames, and those collections are young-generation ones only. While the side panel is shown during a
// call it draws at least once a second, so the one web process that holds all four pages never gets a full
// collection: what survived a young one piles up for the whole call (measured at 8 finals a second over 8
// minutes: the heap after collection 20 to 79 MiB and the process +91 MiB with the panel shown, against
// 21 to 23 MiB with it hidden). With every collection a full one the heap stays at its live size (21 to
// 27 MiB in the same run). A value the user set is kept; the web process inherits the variable.
void choose_web_garbage_collection();

}  // namespace norvu
