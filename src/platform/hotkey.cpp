/*
 * Turns accelerator text such as "Ctrl+Shift+Space" into a HotKey, and key numbers into Linux
 * input codes. One constant table, kKeys, serves both directions: key_number searches it by name
 * and key_input_code by number. parse_accelerator cuts the text at each "+", asks modifier_bit
 * about every token in turn, and gives the first one that is not a modifier to key_number. Nothing
 * is kept between calls, and bad text comes back as an error message rather than an exception.
 */
#include "platform/hotkey.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace norvu {
namespace {

// The number is not an index into kKeys: the numbering has gaps, for instance from Tab at 63 to
// Delete at 72. Lookups therefore compare this field instead of subscripting the table.
struct KeyEntry {
  std::string_view code;
  std::uint32_t number;      // place in the W3C UI Events code table
  std::uint32_t input_code;  // Linux input event code (X key code minus 8)
};

// Numbered in the order of the W3C code table, so that Space is 62 and KeyA 19 as the default shortcuts
// expect. Keys without a PC keyboard position are left out.
constexpr std::array kKeys = {
    KeyEntry{"Backquote", 0, 41},       KeyEntry{"Backslash", 1, 43},     KeyEntry{"BracketLeft", 2, 26},
    KeyEntry{"BracketRight", 3, 27},    KeyEntry{"Comma", 4, 51},         KeyEntry{"Digit0", 5, 11},
    KeyEntry{"Digit1", 6, 2},           KeyEntry{"Digit2", 7, 3},         KeyEntry{"Digit3", 8, 4},
    KeyEntry{"Digit4", 9, 5},           KeyEntry{"Digit5", 10, 6},        KeyEntry{"Digit6", 11, 7},
    KeyEntry{"Digit7", 12, 8},          KeyEntry{"Digit8", 13, 9},        KeyEntry{"Digit9", 14, 10},
    KeyEntry{"Equal", 15, 13},          KeyEntry{"IntlBackslash", 16, 86}, KeyEntry{"IntlRo", 17, 89},
    KeyEntry{"IntlYen", 18, 124},       KeyEntry{"KeyA", 19, 30},         KeyEntry{"KeyB", 20, 48},
    KeyEntry{"KeyC", 21, 46},           KeyEntry{"KeyD", 22, 32},         KeyEntry{"KeyE", 23, 18},
    KeyEntry{"KeyF", 24, 33},           KeyEntry{"KeyG", 25, 34},         KeyEntry{"KeyH", 26, 35},
    KeyEntry{"KeyI", 27, 23},           KeyEntry{"KeyJ", 28, 36},         KeyEntry{"KeyK", 29, 37},
    KeyEntry{"KeyL", 30, 38},           KeyEntry{"KeyM", 31, 50},         KeyEntry{"KeyN", 32, 49},
    KeyEntry{"KeyO", 33, 24},           KeyEntry{"KeyP", 34, 25},         KeyEntry{"KeyQ", 35, 16},
    KeyEntry{"KeyR", 36, 19},           KeyEntry{"KeyS", 37, 31},         KeyEntry{"KeyT", 38, 20},
    KeyEntry{"KeyU", 39, 22},           KeyEntry{"KeyV", 40, 47},         KeyEntry{"KeyW", 41, 17},
    KeyEntry{"KeyX", 42, 45},           KeyEntry{"KeyY", 43, 21},         KeyEntry{"KeyZ", 44, 44},
    KeyEntry{"Minus", 45, 12},          KeyEntry{"Period", 46, 52},       KeyEntry{"Quote", 47, 40},
    KeyEntry{"Semicolon", 48, 39},      KeyEntry{"Slash", 49, 53},        KeyEntry{"AltLeft", 50, 56},
    KeyEntry{"AltRight", 51, 100},      KeyEntry{"Backspace", 52, 14},    KeyEntry{"CapsLock", 53, 58},
    KeyEntry{"ContextMenu", 54, 127},   KeyEntry{"ControlLeft", 55, 29},  KeyEntry{"ControlRight", 56, 97},
    KeyEntry{"Enter", 57, 28},          KeyEntry{"MetaLeft", 58, 125},    KeyEntry{"MetaRight", 59, 126},
    KeyEntry{"ShiftLeft", 60, 42},      KeyEntry{"ShiftRight", 61, 54},   KeyEntry{"Space", 62, 57},
    KeyEntry{"Tab", 63, 15},            KeyEntry{"Delete", 72, 111},      KeyEntry{"End", 73, 107},
    KeyEntry{"Help", 74, 138},          KeyEntry{"Home", 75, 102},        KeyEntry{"Insert", 76, 110},
    KeyEntry{"PageDown", 77, 109},      KeyEntry{"PageUp", 78, 104},      KeyEntry{"ArrowDown", 79, 108},
    KeyEntry{"ArrowLeft", 80, 105},     KeyEntry{"ArrowRight", 81, 106},  KeyEntry{"ArrowUp", 82, 103},
    KeyEntry{"NumLock", 83, 69},        KeyEntry{"Numpad0", 84, 82},      KeyEntry{"Numpad1", 85, 79},
    KeyEntry{"Numpad2", 86, 80},        KeyEntry{"Numpad3", 87, 81},      KeyEntry{"Numpad4", 88, 75},
    KeyEntry{"Numpad5", 89, 76},        KeyEntry{"Numpad6", 90, 77},      KeyEntry{"Numpad7", 91, 71},
    KeyEntry{"Numpad8", 92, 72},        KeyEntry{"Numpad9", 93, 73},      KeyEntry{"NumpadAdd", 94, 78},
    KeyEntry{"NumpadComma", 98, 121},   KeyEntry{"NumpadDecimal", 99, 83}, KeyEntry{"NumpadDivide", 100, 98},
    KeyEntry{"NumpadEnter", 101, 96},   KeyEntry{"NumpadEqual", 102, 117}, KeyEntry{"NumpadMultiply", 109, 55},
    KeyEntry{"NumpadSubtract", 113, 74}, KeyEntry{"Escape", 114, 1},      KeyEntry{"F1", 115, 59},
    KeyEntry{"F2", 116, 60},            KeyEntry{"F3", 117, 61},          KeyEntry{"F4", 118, 62},
    KeyEntry{"F5", 119, 63},            KeyEntry{"F6", 120, 64},          KeyEntry{"F7", 121, 65},
    KeyEntry{"F8", 122, 66},            KeyEntry{"F9", 123, 67},          KeyEntry{"F10", 124, 68},
    KeyEntry{"F11", 125, 87},           KeyEntry{"F12", 126, 88},         KeyEntry{"F13", 127, 183},
    KeyEntry{"F14", 128, 184},          KeyEntry{"F15", 129, 185},        KeyEntry{"F16", 130, 186},
    KeyEntry{"F17", 131, 187},          KeyEntry{"F18", 132, 188},        KeyEntry{"F19", 133, 189},
    KeyEntry{"F20", 134, 190},          KeyEntry{"F21", 135, 191},        KeyEntry{"F22", 136, 192},
    KeyEntry{"F23", 137, 193},          KeyEntry{"F24", 138, 194},        KeyEntry{"PrintScreen", 141, 99},
    KeyEntry{"ScrollLock", 142, 70},    KeyEntry{"Pause", 143, 119},
};

// The sizes must be compared first, because std::equal is given no end for b and would read past a
// shorter one.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, so a char that may be
           // signed goes through unsigned char first.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The result is a view into the caller's characters, not a copy, and must not outlive them. Text
// made only of blanks gives an empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Answers 0 for a token that is no modifier, which is unambiguous because each kMod constant is
// nonzero. The whole token has to match, so "Control" is a modifier while "ControlLeft" is left
// for the key table.
std::uint32_t modifier_bit(std::string_view token) {
  struct Alias {
    std::string_view name;
    std::uint32_t bit;
  };
  // The "Cmd or Ctrl" spellings mean Ctrl here, but "Cmd" alone means Super: "CmdOrCtrl" gives 0x8
  // and "Cmd" gives 0x2000.
  static constexpr std::array kAliases = {
      Alias{"CTRL", kModCtrl},          Alias{"CONTROL", kModCtrl},          Alias{"CMDORCTRL", kModCtrl},
      Alias{"CMDORCONTROL", kModCtrl},  Alias{"COMMANDORCTRL", kModCtrl},    Alias{"COMMANDORCONTROL", kModCtrl},
      Alias{"ALT", kModAlt},            Alias{"OPTION", kModAlt},            Alias{"SHIFT", kModShift},
      Alias{"SUPER", kModSuper},        Alias{"CMD", kModSuper},             Alias{"COMMAND", kModSuper},
  };
  for (const auto& alias : kAliases)
    if (equal_ignoring_case(token, alias.name)) return alias.bit;
  return 0;
}

}  // namespace

// Only full code names match: "keya" finds 19, while "a" is unknown. Failure needs the error
// branch because 0 is a real key number, that of Backquote.
std::expected<std::uint32_t, std::string> key_number(std::string_view code) {
  for (const auto& entry : kKeys)
    if (equal_ignoring_case(code, entry.code)) return entry.number;
  return std::unexpected("unknown key " + std::string(code));
}

// Here 0 can stand for "none", since the lowest input code in the table is 1. Key 62 (Space) gives
// 57, which is X key code 65; key 64 falls in a gap and gives 0.
std::uint32_t key_input_code(std::uint32_t key) {
  for (const auto& entry : kKeys)
    if (entry.number == key) return entry.input_code;
  return 0;
}

// "Ctrl+Shift+Space" collects 0x8 | 0x200 = 0x208, finds key 62 and yields the id 0x0208003E. The
// tokens are views into text, which therefore has to stay alive for the whole call; the error
// messages are copies.
std::expected<HotKey, std::string> parse_accelerator(std::string_view text) {
  std::vector<std::string_view> tokens;
  // Runs at least once, so text without "+" is one token, and empty text is one empty token that
  // is refused below.
  for (std::size_t start = 0;;) {
    const std::size_t plus = text.find('+', start);
    // For "Alt + F4" the cuts are "Alt " and " F4", trimmed to "Alt" and "F4". After a trailing
    // "+", start equals the text's size, which substr still accepts, and the token is empty.
    tokens.push_back(trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  std::uint32_t modifiers = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view token = tokens[i];
    // Catches "Ctrl++KeyA" and "Ctrl+" alike. Tokens are judged from left to right, so "KeyA+" is
    // reported as having more after the key instead.
    if (token.empty()) return std::unexpected("empty token in " + std::string(text));
    const bool last = i + 1 == tokens.size();
    if (const std::uint32_t bit = modifier_bit(token); bit != 0) {
      if (last) return std::unexpected("no key in " + std::string(text));
      // Repeated modifiers and aliases of the same one collapse: "Ctrl+Control+KeyA" has just the
      // bit 0x8, and the order of modifiers does not change the id.
      modifiers |= bit;
      continue;
    }
    // Anything that is not a modifier is the key, and nothing may follow it.
    if (!last) return std::unexpected("more after the key in " + std::string(text));
    auto key = key_number(token);
    if (!key) return std::unexpected(key.error());
    return make_hotkey(modifiers, *key);
  }
  return std::unexpected("no key in " + std::string(text));
}

}  // namespace norvu
