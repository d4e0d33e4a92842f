#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace norvu {

// A call file's head: its text with the values of the top-level "lines" and "suggestions" members replaced
// by [], so that the list of a long call crosses the bridge without its transcript, and without the
// whitespace between tokens. A text the page's own reader might take otherwise (a member name written with
// escapes, not an object) keeps its members; one that is not valid JSON comes back as it is, so the page
// refuses or reads it exactly as before. A byte-order mark before the JSON is left out, as the page does.
//
// `json` tells that the text was checked to be one JSON value in valid UTF-8, which the page's parser reads
// exactly as the checker did (a text it must judge for itself is not).
struct CallHeadText {
  std::string text;
  bool json = false;
};

// The largest head that goes to a page. A call's head without its lines is a few kilobytes; one far larger
// (a file that is not JSON and so comes whole, notes of many megabytes) is taken for an unreadable call,
// which the page leaves out, rather than sent as text that the page would parse in one go.
inline constexpr std::size_t kMaxCallHeadBytes = 16 * 1024 * 1024;

// A cutter keeps the JSON check's buffers from one file to the next: a thread reading many call files
// uses one, so a long call's file costs no fresh allocation (each one large enough to be mapped and
// unmapped again, which stalls every thread of the program).
class CallHeadCutter {
 public:
  CallHeadCutter();
  ~CallHeadCutter();
  CallHeadCutter(const CallHeadCutter&) = delete;
  CallHeadCutter& operator=(const CallHeadCutter&) = delete;

  CallHeadText operator()(std::string text);

 private:
  struct Checker;
  std::unique_ptr<Checker> checker_;
};

// A checked head with its "summary" set apart: a first list parses every head but looks at no summary (more
// than half of a head), so the page takes each summary's text aside and reads it when first used.
struct HeadWithoutSummary {
  std::string head;          // the head without its "summary" member
  std::string_view summary;  // the summary's text, within the head given
  // The summary's action items not done, as the page counts them (an object whose "done" is not true):
  // the list's count of open items needs no summary read.
  std::size_t open_items = 0;
};

// Nothing when the head keeps its summary: it has none, or one that is not an object, or a member name the
// page might read otherwise (written with escapes, or twice) at the head's top, in the summary or in its
// action items. `head` must be valid JSON.
std::optional<HeadWithoutSummary> summary_apart(std::string_view head);

}  // namespace norvu
