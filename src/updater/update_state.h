#pragma once

namespace norvu {

// The one prepared update download and the download generation.
struct UpdateState {};

}  // namespace norvu
