#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace norvu {

// Modifier bits of a hot key.
inline constexpr std::uint32_t kModAlt = 0x1;
inline constexpr std::uint32_t kModCtrl = 0x8;
inline constexpr std::uint32_t kModShift = 0x200;
inline constexpr std::uint32_t kModSuper = 0x2000;

// A global hot key: modifiers and a key (its place in the W3C UI Events "code" table), with the number
// that follows from both. Two hot keys are the same when all three agree.
struct HotKey {
  std::uint32_t modifiers = 0;
  std::uint32_t key = 0;
  std::uint32_t id = 0;
  friend bool operator==(const HotKey&, const HotKey&) = default;
  friend auto operator<=>(const HotKey&, const HotKey&) = default;
};

constexpr HotKey make_hotkey(std::uint32_t modifiers, std::uint32_t key) {
  return HotKey{modifiers, key, (modifiers << 16) | key};
}

// The key number of a W3C "code" value ("KeyA", "space"; letter case ignored), if known.
std::expected<std::uint32_t, std::string> key_number(std::string_view code);

// The Linux input event code of a key number (an X key code is this plus 8); 0 when it has none.
std::uint32_t key_input_code(std::uint32_t key);

// Reads accelerator text: "+"-separated tokens, blanks around each ignored, letter case ignored,
// modifiers first ("Ctrl", "Alt", "Shift", "Super" and their aliases), exactly one key last.
std::expected<HotKey, std::string> parse_accelerator(std::string_view text);

enum class HotKeyState { Pressed, Released };

// The program's system-wide hot keys. Safe to call from any thread.
class HotKeyFacility {
 public:
  virtual ~HotKeyFacility() = default;
  // Fails when the combination is taken, by another program or by this one.
  virtual std::expected<void, std::string> register_hotkey(const HotKey& key) = 0;
  // Releases a hot key this program registered; unknown keys are ignored.
  virtual void unregister_hotkey(const HotKey& key) = 0;
};

// Called on the main thread for each press and release of a registered hot key; a held key gives one press.
using HotKeyHandler = std::function<void(const HotKey&, HotKeyState)>;

}  // namespace norvu
