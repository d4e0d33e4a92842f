#pragma once
#include "bridge/command.h"
#include "text/json.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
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

// What goes back into the page for one call: a message for __NORVU_DELIVER__ ({"reply", "ok", "value" or
// "error"}), or for a call made with "text", once it succeeds, the value's JSON text alone, for
// __NORVU_DELIVER_TEXT__(id, text).
struct PageAnswer {
  std::int64_t id = 0;
  bool bare_text = false;
  std::string text;
};

// The reply of one page call, answered into the load of the page that made it and no other: a page loaded
// afresh (after its web process ended) numbers its calls from 1 again, so an answer still under way for the
// load before would settle the new load's call of the same number. `post` runs work on the main thread,
// where the page's load (`page`'s generation) is compared with the caller's as the answer is delivered.
Reply page_reply(std::shared_ptr<ChannelSink> page, const PageCall& call,
                 std::function<void(std::function<void()>)> post, std::function<void(const PageAnswer&)> deliver);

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
