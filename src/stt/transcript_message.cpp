#include "stt/transcript_message.h"

#include "text/json.h"

#include <vector>

#include "text/json_input.h"

namespace norvu {

namespace {

// The nesting of a results message, and where each value lands. Anything not named here is skipped,
// whatever it holds; a named member that appears twice or holds the wrong JSON type rejects the frame.
enum class Place { Root, Type, Channel, IsFinal, Alternatives, Alternative, Transcript, Skipped };
enum class Scope { Results, Channel, AlternativeList, Alternative, SkippedObject, SkippedArray };

class ResultsReader final : public nlohmann::json_sax<Json> {
 public:
  bool has_type = false;  // present and not null
  std::string type;
  bool has_channel = false;
  bool is_final = false;
  std::size_t alternatives = 0;
  std::string first_transcript;

  bool null() override { return scalar(Kind::Null); }
  bool boolean(bool value) override {
    if (!scalar(Kind::Bool)) return false;
    if (landing_ == Place::IsFinal) is_final = value;
    return true;
  }
  bool number_integer(number_integer_t) override { return scalar(Kind::Other); }
  bool number_unsigned(number_unsigned_t) override { return scalar(Kind::Other); }
  bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other); }
  bool binary(binary_t&) override { return scalar(Kind::Other); }
  bool string(string_t& value) override {
    if (!scalar(Kind::String)) return false;
    if (landing_ == Place::Type) {
      has_type = true;
      type = std::move(value);
    } else if (landing_ == Place::Transcript && alternatives == 1) {
      first_transcript = std::move(value);
    }
    return true;
  }

  bool start_object(std::size_t) override {
    switch (place()) {
      case Place::Root: return enter(Scope::Results);
      case Place::Channel: has_channel = true; return enter(Scope::Channel);
      case Place::Alternative: ++alternatives; return enter(Scope::Alternative);
      case Place::Skipped: return enter(Scope::SkippedObject);
      default: return false;
    }
  }
  bool start_array(std::size_t) override {
    switch (place()) {
      case Place::Alternatives: return enter(Scope::AlternativeList);
      case Place::Skipped: return enter(Scope::SkippedArray);
      default: return false;  // a record written as an array is not read
    }
  }
  bool key(string_t& name) override {
    Frame& frame = scopes_.back();
    pending_ = Place::Skipped;
    const auto claim = [&](int bit, Place where) {
      if (frame.seen & bit) return false;
      frame.seen |= bit;
      pending_ = where;
      return true;
    };
    switch (frame.scope) {
      case Scope::Results:
        if (name == "type") return claim(1, Place::Type);
        if (name == "channel") return claim(2, Place::Channel);
        if (name == "is_final") return claim(4, Place::IsFinal);
        return true;
      case Scope::Channel:
        if (name == "alternatives") return claim(1, Place::Alternatives);
        return true;
      case Scope::Alternative:
        if (name == "transcript") return claim(1, Place::Transcript);
        return true;
      default: return true;
    }
  }
  bool end_object() override {
    const Frame frame = scopes_.back();
    scopes_.pop_back();
    // Required members: a channel needs its alternatives, an alternative its transcript.
    if (frame.scope == Scope::Channel || frame.scope == Scope::Alternative) return (frame.seen & 1) != 0;
    return true;
  }
  bool end_array() override {
    scopes_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Kind { Null, Bool, String, Other };
  struct Frame {
    Scope scope;
    int seen = 0;
  };

  // Where the value now being read belongs: array elements take their place from the array, object members
  // from their key.
  Place place() {
    if (scopes_.empty()) return landing_ = Place::Root;
    switch (scopes_.back().scope) {
      case Scope::AlternativeList: return landing_ = Place::Alternative;
      case Scope::SkippedArray: return landing_ = Place::Skipped;
      default: return landing_ = pending_;
    }
  }
  bool enter(Scope scope) {
    scopes_.push_back(Frame{scope});
    return true;
  }
  bool scalar(Kind kind) {
    switch (place()) {
      case Place::Type: return kind == Kind::String || kind == Kind::Null;
      case Place::Channel: return kind == Kind::Null;
      case Place::IsFinal: return kind == Kind::Bool || kind == Kind::Null;
      case Place::Transcript: return kind == Kind::String;
      case Place::Skipped: return true;
      default: return false;  // the root, the list and its elements must be containers
    }
  }

  std::vector<Frame> scopes_;
  Place pending_ = Place::Skipped;
  Place landing_ = Place::Root;
};

}  // namespace

std::optional<TranscriptUpdate> parse_transcript_message(std::string_view frame) {
  // The reader keeps one entry per open level: a frame nested without end would grow it without end.
  if (!json_depth_within(frame)) return std::nullopt;
  ResultsReader reader;
  if (!Json::sax_parse(frame.begin(), frame.end(), &reader, Json::input_format_t::json, true)) return std::nullopt;
  if (!reader.has_type || reader.type != "Results") return std::nullopt;
  if (!reader.has_channel || reader.alternatives == 0) return std::nullopt;
  return TranscriptUpdate{reader.is_final ? "final" : "volatile", std::move(reader.first_transcript)};
}

}  // namespace norvu
