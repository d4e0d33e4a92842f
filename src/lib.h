#pragma once

namespace norvu {

// The whole life of the process; returns its exit code.
int run_app(int argc, char** argv);

}  // namespace norvu
