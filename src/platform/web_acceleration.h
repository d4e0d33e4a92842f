#pragma once

#include <webkit2/webkit2.h>

namespace norvu {

// The web views' hardware acceleration. Where the display offers only software GL (no GPU render
// node, or Mesa told to render in software), accelerated compositing gains nothing and costs the
// pages their GL layers on llvmpipe (measured: about 150 MiB idle, 280 MiB with all four windows
// shown), so the views take WebKit's "never" policy and draw their pages on the CPU; with a GPU WebKit
// keeps its default. Switching
// compositing off for the whole process saves a little more but leaves see-through windows painted over
// their earlier frames, so it is only a choice for the benchmark. Builds with the test hooks take NORVU_TEST_WEB_ACCELERATION instead ("off", or one of
// WebKit's policies "never", "on-demand", "always"), so that a benchmark can weigh them in one run.

// The chosen policy on the settings every view shares (after choose_web_acceleration).
void apply_web_acceleration(WebKitSettings* settings);

}  // namespace norvu
