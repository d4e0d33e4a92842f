#pragma once
#include <string>
#include <string_view>

namespace norvu::http {

// Turns a body that arrives in arbitrary pieces into whole UTF-8 text. Only the bytes of a character
// that may still be completed by the next piece are held back; bytes that can never form a character
// become U+FFFD at once (one per maximal ill-formed subsequence), so one bad byte never holds the rest
// of the body back.
class Utf8Stream {
 public:
  // The text that the held-back bytes and `piece` make now; may be empty.
  std::string feed(std::string_view piece);
  // The same for a piece the caller gives up: well-formed text (the usual case) comes back as the same
  // string, without a copy.
  std::string take(std::string piece);
  // The same for bytes the caller keeps: one copy, with the held-back bytes in front.
  std::string take_copy(std::string_view piece);
  // At the end of the body: the held-back bytes of an unfinished character as U+FFFD (or nothing).
  std::string finish();
  bool holding() const { return !held_.empty(); }

 private:
  std::string held_;
};

}  // namespace norvu::http
