#include "http/utf8_stream.h"

#include <simdjson.h>

#include <cstdint>

namespace norvu::http {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The valid range of the second byte after a lead byte, and how many continuation bytes follow.
struct LeadRule {
  int continuations;
  std::uint8_t second_low, second_high;
};

bool lead_rule(std::uint8_t b, LeadRule& rule) {
  if (b >= 0xC2 && b <= 0xDF) rule = {1, 0x80, 0xBF};
  else if (b == 0xE0) rule = {2, 0xA0, 0xBF};
  else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) rule = {2, 0x80, 0xBF};
  else if (b == 0xED) rule = {2, 0x80, 0x9F};
  else if (b == 0xF0) rule = {3, 0x90, 0xBF};
  else if (b >= 0xF1 && b <= 0xF3) rule = {3, 0x80, 0xBF};
  else if (b == 0xF4) rule = {3, 0x80, 0x8F};
  else return false;
  return true;
}

enum class CharKind { Whole, IllFormed, Unfinished };
struct CharMatch {
  CharKind kind;
  std::size_t end;  // just past the character, the ill-formed subsequence, or the bytes
};

// The character whose lead byte (not ASCII) is bytes[i]: whole; ill-formed (the lead and the
// continuations that fit are one ill-formed subsequence); or cut by the end of `bytes`, so that the next
// piece may finish it.
CharMatch match_char(std::string_view bytes, std::size_t i) {
  LeadRule rule;
  if (!lead_rule(static_cast<std::uint8_t>(bytes[i]), rule)) return {CharKind::IllFormed, i + 1};
  std::size_t j = i + 1;
  for (int matched = 0; matched < rule.continuations; ++matched, ++j) {
    if (j == bytes.size()) return {CharKind::Unfinished, j};
    const auto c = static_cast<std::uint8_t>(bytes[j]);
    const bool ok = matched == 0 ? (c >= rule.second_low && c <= rule.second_high) : (c >= 0x80 && c <= 0xBF);
    if (!ok) return {CharKind::IllFormed, j};
  }
  return {CharKind::Whole, j};
}

// Where a last character that the next piece may finish would start: the last lead byte among the final
// three, when fewer bytes follow it than it announces; otherwise the end.
std::size_t possibly_unfinished_start(const std::string& bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<std::uint8_t>(bytes[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

}  // namespace

std::string Utf8Stream::take(std::string piece) {
  if (!held_.empty()) {
    piece.insert(0, held_);
    held_.clear();
  }
  // Nearly every piece is well-formed text, perhaps with the start of a character at its end: a
  // vectorised check of all before that start, then the few bytes after it one by one.
  const std::size_t cut = possibly_unfinished_start(piece);
  if (simdjson::validate_utf8(piece.data(), cut)) {
    if (cut == piece.size()) return piece;
    if (match_char(piece, cut).kind == CharKind::Unfinished) {
      held_.assign(piece, cut, std::string::npos);
      piece.resize(cut);
      return piece;
    }
  }
  return feed(piece);  // ill-formed bytes take the careful road
}

std::string Utf8Stream::take_copy(std::string_view piece) {
  std::string bytes;
  bytes.reserve(held_.size() + piece.size());
  bytes.append(held_).append(piece);
  held_.clear();
  return take(std::move(bytes));
}

std::string Utf8Stream::feed(std::string_view piece) {
  std::string bytes;
  if (held_.empty()) bytes.assign(piece);
  else {
    bytes = std::move(held_) + std::string(piece);
    held_.clear();
  }
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0, run = 0;  // [run, i) is valid text not yet copied
  const auto flush_run = [&] {
    out.append(bytes, run, i - run);
  };
  while (i < bytes.size()) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const CharMatch match = match_char(bytes, i);
    if (match.kind == CharKind::Unfinished) {
      // The next piece may finish this character.
      flush_run();
      held_.assign(bytes, i, std::string::npos);
      return out;
    }
    if (match.kind == CharKind::IllFormed) {
      flush_run();
      out += kReplacement;
      run = match.end;
    }
    i = match.end;
  }
  flush_run();
  return out;
}

std::string Utf8Stream::finish() {
  if (held_.empty()) return {};
  held_.clear();
  return std::string(kReplacement);
}

}  // namespace norvu::http
