#include "files/call_head_text.h"

#include <string_view>
#include <utility>
#include <vector>

#include "text/json.h"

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
  // The string starting at the opening quote; `escaped` tells whether it held a backslash.
  std::string_view string(bool& escaped) {
    const std::size_t start = ++at_;
    escaped = false;
    while (text_[at_] != '"') {
      if (text_[at_] == '\\') {
        escaped = true;
        ++at_;
      }
      ++at_;
    }
    return text_.substr(start, at_++ - start);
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

}  // namespace

std::string call_head_text(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF") || !Json::accept(text)) return text;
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

}  // namespace norvu
