/*
 * Parses a speech grant in one streaming pass, without building a document tree. parse_grant
 * checks the nesting depth, then lets the JSON parser drive GrantReader, whose callbacks return
 * false to stop at the first problem. Meanwhile TrackedIterator records how far the body was read,
 * and position turns that offset into a line and column. A refusal by the reader keeps its own
 * wording; a syntax error is shortened by syntax_reason.
 */
#include "stt/grant.h"

#include "text/json.h"

#include <algorithm>
#include <iterator>

#include "text/json_input.h"

namespace norvu {

namespace {

// Walks the body for the reader while remembering how far it has read, so that an error can name the
// line and column where reading stopped.
struct TrackedIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  // Points to a variable in parse_grant that copies of the iterator share, so progress survives
  // when the parser copies it. Null for the end iterator, which records nothing.
  const char** furthest = nullptr;

  reference operator*() const { return *at; }
  TrackedIterator& operator++() {
    ++at;
    // Moves forward only, so a copy that lags behind cannot set the mark back.
    if (furthest != nullptr && at > *furthest) *furthest = at;
    return *this;
  }
  TrackedIterator operator++(int) {
    TrackedIterator before = *this;
    ++*this;
    return before;
  }
  // Compares the position alone, since the end iterator has no furthest mark.
  bool operator==(const TrackedIterator& other) const { return at == other.at; }
};

// Words a scalar for an "invalid type" message: 5 becomes "integer `5`". Floats, objects and
// arrays are worded by the reader's own callbacks.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    default: return "value";
  }
}

// The outer object's member whose value is being read.
enum class Field { None, Token, ExpiresIn, Skipped };

class GrantReader final : public nlohmann::json_sax<Json> {
 public:
  Grant grant;
  std::string problem;     // set when the reader itself refused the body
  bool started = false;    // some value began

  bool null() override { return value(Json(nullptr)); }
  bool boolean(bool b) override { return value(Json(b)); }
  // The parser reports non-negative integers through number_unsigned, so a lifetime arriving here
  // is negative, such as -5.
  bool number_integer(number_integer_t n) override {
    if (depth_ == 1 && field_ == Field::ExpiresIn)
      return fail("invalid value: integer `" + std::to_string(n) + "`, expected u64");
    return value(Json(n));
  }
  bool number_unsigned(number_unsigned_t n) override {
    if (depth_ == 1 && field_ == Field::ExpiresIn) {
      grant.expires_in = n;
      return true;
    }
    return value(Json(n));
  }
  // Gets the number as written, so the message can quote it. 3600.0 and 36e2 land here, as does an
  // integer too large for 64 bits, and none of them is accepted as a lifetime.
  bool number_float(number_float_t, const string_t& text) override {
    if (depth_ == 0) return fail("invalid type: floating point `" + text + "`, expected struct Grant");
    if (depth_ == 1 && field_ == Field::Token) return fail("invalid type: floating point `" + text + "`, expected a string");
    if (depth_ == 1 && field_ == Field::ExpiresIn) return fail("invalid type: floating point `" + text + "`, expected u64");
    return true;
  }
  bool string(string_t& s) override {
    if (depth_ == 1 && field_ == Field::Token) {
      grant.token = std::move(s);
      has_token_ = true;
      return true;
    }
    return value(Json(std::move(s)));
  }
  bool binary(binary_t&) override { return fail("invalid type: bytes, expected struct Grant"); }

  bool start_object(std::size_t) override { return open("map"); }
  bool start_array(std::size_t) override { return open("sequence"); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    // Keys further down belong to a skipped member: in {"x":{"token":1}} the inner "token" must
    // not count as the grant's.
    if (depth_ != 1) return true;
    if (name == "token") return claim(seen_token_, Field::Token, "token");
    if (name == "expiresIn") return claim(seen_expires_, Field::ExpiresIn, "expiresIn");
    field_ = Field::Skipped;
    return true;
  }
  // Keeps the parser's text apart from problem, so parse_grant can tell a syntax error from a
  // refusal.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    syntax_ = error.what();
    return false;
  }
  const std::string& syntax() const { return syntax_; }

 private:
  bool fail(std::string text) {
    problem = std::move(text);
    return false;
  }
  // A scalar: the whole body, a known member of the wrong type, or a skipped member.
  bool value(const Json& v) {
    started = true;
    if (depth_ == 0) return fail("invalid type: " + describe(v) + ", expected struct Grant");
    // Depth above 1 is always inside a skipped member, because open refuses containers for the
    // known ones.
    if (depth_ > 1 || field_ == Field::Skipped) return true;
    // A null lifetime counts as not given and leaves expires_in empty.
    if (field_ == Field::ExpiresIn && v.is_null()) return true;
    return fail("invalid type: " + describe(v) + ", expected " + (field_ == Field::Token ? "a string" : "u64"));
  }
  bool open(const char* what) {
    started = true;
    if (depth_ == 0 && std::string_view(what) != "map")
      return fail(std::string("invalid type: ") + what + ", expected struct Grant");
    if (depth_ == 1 && (field_ == Field::Token || field_ == Field::ExpiresIn))
      return fail(std::string("invalid type: ") + what + ", expected " + (field_ == Field::Token ? "a string" : "u64"));
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    // Depth 0 is reached only when the outer object ends, so the token may come after any other
    // member.
    if (depth_ == 0 && !has_token_) return fail("missing field `token`");
    return true;
  }
  // Refuses a repeated key as soon as it is read, before its value could overwrite the first.
  bool claim(bool& seen, Field field, const char* name) {
    if (seen) return fail(std::string("duplicate field `") + name + "`");
    seen = true;
    field_ = field;
    return true;
  }

  // Number of open objects and arrays; the grant's own members are read at 1.
  int depth_ = 0;
  Field field_ = Field::None;
  bool seen_token_ = false;
  bool seen_expires_ = false;
  // Set once the token's value is stored, whereas seen_token_ is set at its key.
  bool has_token_ = false;
  std::string syntax_;
};

std::string position(std::string_view body, std::size_t read) {
  const std::string_view done = body.substr(0, std::min(read, body.size()));
  const auto line = 1 + std::count(done.begin(), done.end(), '\n');
  const auto last_break = done.rfind('\n');
  const auto column = last_break == std::string_view::npos ? done.size() : done.size() - last_break - 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// nlohmann words its syntax errors for programmers ("[json.exception.parse_error.101] parse error at
// line 1, column 3: syntax error while parsing value - ..."); keep only what went wrong.
std::string syntax_reason(const std::string& what, bool started, bool at_end) {
  if (at_end) return started ? "EOF while parsing an object" : "EOF while parsing a value";
  if (what.find("; expected end of input") != std::string::npos) return "trailing characters";
  // The first ": " ends the parser's prefix with its own position, which is dropped because
  // position adds one.
  const auto colon = what.find(": ");
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace

std::expected<Grant, std::string> parse_grant(std::string_view body) {
  if (!json_depth_within(body)) return std::unexpected("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  const char* furthest = body.data();
  TrackedIterator first{body.data(), &furthest};
  TrackedIterator last{body.data() + body.size(), nullptr};
  GrantReader reader;
  // The final true makes anything but whitespace after the object an error.
  if (Json::sax_parse(first, last, &reader, Json::input_format_t::json, true)) return std::move(reader.grant);
  const std::size_t read = static_cast<std::size_t>(furthest - body.data());
  // Must come first: after a refusal by the reader there is no syntax text to shorten.
  if (!reader.problem.empty()) return std::unexpected(reader.problem + position(body, read));
  // Reading every byte is not enough: "{]" is also read to its end, yet fails on a wrong
  // character.
  const bool at_end = read >= body.size() && reader.syntax().find("unexpected end of input") != std::string::npos;
  return std::unexpected(syntax_reason(reader.syntax(), reader.started, at_end) + position(body, read));
}

}  // namespace norvu
