#pragma once
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_environment.h"
#include "capture/capture_state.h"
#include "text/json.h"

namespace norvu {

inline constexpr std::string_view kSignInRequired = "Sign in to norvu to start recording.";

// start_capture's argument.
struct CaptureOptions {
  std::string server_url;
  std::vector<std::string> keyterms;
  std::string language;
  std::vector<std::string> language_hints;
};

// Strict: all four fields, exact names, exact types. The error is the reason part of the command's
// "invalid args" text.
std::expected<CaptureOptions, std::string> read_capture_options(const Json& value);

// Stops any running recording, checks the sign-in and the first speech token, then starts both sources'
// audio threads and speech sessions, the token refresher and the monitor, and stores the recording.
// Answers null, or the text the page shows.
boost::asio::awaitable<std::expected<Json, std::string>> start_capture(CaptureState& state, CaptureEnvironment env,
                                                                       CaptureOptions options);

// Takes the running recording out (if any) and ends all of it: speech sessions get `session_join` each to
// finish on their own, helpers are cancelled, audio threads joined on the blocking pool. `winding_down`,
// when given, is registered while the recording winds down so that a new one can wait for it.
boost::asio::awaitable<void> stop_capture_session(CaptureState& state, const CaptureEnvironment& env,
                                                  std::shared_ptr<Latch> winding_down = nullptr);

// stop_capture_session, then "capture-status" {"kind":"stopped"}; always answers null.
boost::asio::awaitable<std::expected<Json, std::string>> stop_capture(CaptureState& state,
                                                                      const CaptureEnvironment& env);

}  // namespace norvu
