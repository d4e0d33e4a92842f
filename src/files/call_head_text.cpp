#include "files/call_head_text.h"

#include <simdjson.h>

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace norvu {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The scanner below runs only over text the JSON parser accepted, so it need not check the grammar.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void skip_space() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }
  bool take(char c) {
    skip_space();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // The string starting at the opening quote; `escaped` tells whether it held a backslash. A transcript
  // is nearly all string, so the closing quote is looked for with memchr rather than a byte at a time:
  // a quote after an odd run of backslashes belongs to the string.
  std::string_view string(bool& escaped) {
    const std::size_t start = ++at_;
    escaped = false;
    for (;;) {
      const void* found = std::memchr(text_.data() + at_, '"', text_.size() - at_);
      const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
      if (!escaped && std::memchr(text_.data() + at_, '\\', quote - at_) != nullptr) escaped = true;
      std::size_t backslashes = 0;
      while (quote - backslashes > start && text_[quote - backslashes - 1] == '\\') ++backslashes;
      at_ = quote + 1;
      if (backslashes % 2 == 0) return text_.substr(start, quote - start);
    }
  }
  void skip_value() {
    skip_space();
    bool escaped = false;
    if (text_[at_] == '"') {
      string(escaped);
      return;
    }
    if (text_[at_] != '{' && text_[at_] != '[') {
      while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ']' && !is_space(text_[at_]))
        ++at_;
      return;
    }
    int depth = 0;
    do {
      const char c = text_[at_];
      if (c == '"') {
        string(escaped);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') --depth;
      ++at_;
    } while (depth > 0);
  }
  std::size_t at() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// A valid JSON text with the values of its top-level "lines" and "suggestions" replaced by [] (when it is an
// object whose member names are written without escapes).
std::string without_lines(std::string text) {
  Scanner scan(text);
  if (!scan.take('{')) return text;
  std::vector<std::pair<std::size_t, std::size_t>> cut;  // value spans to replace by []
  if (!scan.take('}')) {
    do {
      scan.skip_space();
      bool escaped = false;
      const std::string_view key = scan.string(escaped);
      if (escaped) return text;
      scan.take(':');
      scan.skip_space();
      const std::size_t start = scan.at();
      scan.skip_value();
      if (key == "lines" || key == "suggestions") cut.emplace_back(start, scan.at());
    } while (scan.take(','));
  }
  if (cut.empty()) return text;
  std::string head;
  std::size_t from = 0;
  for (const auto& [start, end] : cut) {
    head.append(text, from, start - from).append("[]");
    from = end;
  }
  head.append(text, from, std::string::npos);
  return head;
}

// A member of an object: where it starts (its name's opening quote) and where its value starts and ends.
struct Member {
  std::string_view name;
  std::size_t start = 0, value = 0, end = 0;
};

// The members of the object `text` starts with, or nothing when a name is written with escapes (valid JSON).
std::optional<std::vector<Member>> members_of(std::string_view text) {
  Scanner scan(text);
  std::vector<Member> members;
  if (!scan.take('{') || scan.take('}')) return members;
  do {
    scan.skip_space();
    Member member;
    member.start = scan.at();
    bool escaped = false;
    member.name = scan.string(escaped);
    if (escaped) return std::nullopt;
    scan.take(':');
    scan.skip_space();
    member.value = scan.at();
    scan.skip_value();
    member.end = scan.at();
    members.push_back(member);
  } while (scan.take(','));
  return members;
}

// The one member of that name, nothing when there is none, or an error when it is there twice.
std::optional<const Member*> only_member(const std::vector<Member>& members, std::string_view name) {
  const Member* found = nullptr;
  for (const Member& member : members) {
    if (member.name != name) continue;
    if (found != nullptr) return std::nullopt;
    found = &member;
  }
  return found;
}

std::string_view value_of(std::string_view text, const Member& member) {
  return text.substr(member.value, member.end - member.value);
}

// The action items of a summary (an object) not done; nothing where the page might read a name otherwise.
std::optional<std::size_t> open_items_of(std::string_view summary) {
  const auto members = members_of(summary);
  if (!members) return std::nullopt;
  const auto items = only_member(*members, "actionItems");
  if (!items) return std::nullopt;
  if (*items == nullptr) return 0;
  const std::string_view list = value_of(summary, **items);
  Scanner scan(list);
  std::size_t open = 0;
  if (!scan.take('[') || scan.take(']')) return open;
  do {
    scan.skip_space();
    const std::size_t start = scan.at();
    scan.skip_value();
    const std::string_view item = list.substr(start, scan.at() - start);
    if (!item.starts_with('{')) continue;
    const auto fields = members_of(item);
    if (!fields) return std::nullopt;
    const auto done = only_member(*fields, "done");
    if (!done) return std::nullopt;
    if (*done == nullptr || value_of(item, **done) != "true") ++open;
  } while (scan.take(','));
  return open;
}

}  // namespace

std::optional<HeadWithoutSummary> summary_apart(std::string_view head) {
  const auto members = members_of(head);
  if (!members) return std::nullopt;
  const auto summary = only_member(*members, "summary");
  if (!summary || *summary == nullptr) return std::nullopt;
  const Member& member = **summary;
  const std::string_view text = value_of(head, member);
  if (!text.starts_with('{')) return std::nullopt;
  const auto open = open_items_of(text);
  if (!open) return std::nullopt;
  // The member goes with the comma before it, or after it when it comes first.
  const std::size_t at = static_cast<std::size_t>(&member - members->data());
  std::size_t from = member.start, to = member.end;
  if (at > 0) from = (*members)[at - 1].end;
  else if (members->size() > 1) to = (*members)[1].start;
  HeadWithoutSummary apart;
  apart.head.reserve(head.size() - (to - from));
  apart.head.append(head.substr(0, from)).append(head.substr(to));
  apart.summary = text;
  apart.open_items = *open;
  return apart;
}

// Whether a text is one JSON value (any member names, numbers the page can hold). simdjson checks a long
// call's file in a few hundredths of the time a full parser takes; what it refuses (nesting deeper than
// it goes, a number out of range) comes back whole, for the page to judge. The text is copied into a
// padded buffer kept for the next file, as the parser reads a little past the end.
struct CallHeadCutter::Checker {
  simdjson::dom::parser parser;
  std::string padded;
  std::string compacted;

  bool valid(std::string_view text) {
    padded.assign(text);
    padded.resize(text.size() + simdjson::SIMDJSON_PADDING);
    return parser.parse(padded.data(), text.size(), false).error() == simdjson::SUCCESS;
  }
  // `text` (valid JSON) without the whitespace between its tokens: a saved call is indented, and the page
  // parses every byte of every head. Made from a head, not the whole file, in buffers kept for the next.
  std::string compact(std::string text) {
    padded.assign(text);
    padded.resize(text.size() + simdjson::SIMDJSON_PADDING);
    compacted.resize(text.size());
    std::size_t written = 0;
    if (simdjson::minify(padded.data(), text.size(), compacted.data(), written) != simdjson::SUCCESS) return text;
    return std::string(compacted.data(), written);
  }
};

CallHeadCutter::CallHeadCutter() : checker_(std::make_unique<Checker>()) {}
CallHeadCutter::~CallHeadCutter() = default;

CallHeadText CallHeadCutter::operator()(std::string text) {
  // A byte-order mark before the JSON (editors on some systems write one) is no part of the call, as the
  // page reads it. A second one is text before the JSON, which the page refuses: the checker alone would
  // pass over it.
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  const bool marked = text.starts_with(kMark);
  std::string_view json(text);
  if (marked) json.remove_prefix(kMark.size());
  if (json.starts_with(kMark) || !checker_->valid(json)) return {std::move(text), false};
  if (marked) text.erase(0, kMark.size());
  return {checker_->compact(without_lines(std::move(text))), true};
}

}  // namespace norvu
