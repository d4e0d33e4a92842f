#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/json.h"

namespace norvu {

// Every final line of the last recording, kept by the program for as long as it runs: the page's own copy of
// the call is written a few seconds after a change, and the page's web process may end meanwhile (or while
// the recording goes on without a page). The page after such an end takes the finals from here, so that none
// heard before or during the end is lost. A new recording starts a new list; the page lets it go once its
// call is saved. About 150 bytes a final: a two-hour call with a final a second keeps about 1 MB.
class HeardFinals {
 public:
  // A new recording began at `at_ms` (milliseconds since the epoch).
  void begin(std::int64_t at_ms);
  // A final line heard; empty text is no line.
  void add(std::string_view speaker, std::string_view text, std::int64_t at_ms);
  // The call is saved: its finals are let go.
  void forget();
  // {"startedAt": ms, "finals": [{"speaker", "text", "at": ms}, …]}, or null without a recording to tell of.
  Json to_json() const;

 private:
  struct Final {
    std::string speaker;
    std::string text;
    std::int64_t at_ms;
  };
  mutable std::mutex mutex_;
  std::optional<std::int64_t> started_ms_;  // guarded by mutex_
  std::vector<Final> finals_;               // guarded by mutex_
};

// Milliseconds since the epoch, as the page's clock tells them.
std::int64_t epoch_ms_now();

}  // namespace norvu
