#pragma once

namespace norvu {

// The current recording session, when one runs.
struct CaptureState {};

}  // namespace norvu
