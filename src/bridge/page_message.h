#pragma once
#include "text/json.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace norvu {

// One command call as a page sends it: {"kind": "invoke", "id": <integer>, "cmd": <text>, "args": ...,
// "text": true}. With "text", a successful answer goes back as its JSON text, which the page parses when it
// chooses rather than as it arrives.
struct PageCall {
  std::int64_t id = 0;
  std::string cmd;
  Json args = Json::object();  // absent args read as an empty object
  bool as_text = false;
};

// Reads a message the bridge script posted. Whatever a page sends, the answer is a call or why the message
// cannot be used (it is then dropped: with no usable id there is no one to answer). Arguments of any JSON
// type are handed on: the command's own argument reading answers what it cannot read.
std::expected<PageCall, std::string> read_page_call(std::string_view text);

// Logs the first message a page sent that could not be used, and counts the rest quietly, so that a page
// that keeps sending them cannot fill the log.
class DroppedMessages {
 public:
  void note(std::string_view window, std::string_view why);
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
};

}  // namespace norvu
