#pragma once
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/hotkey.h"
#include "platform/x11_connection.h"
#include "platform/x11_event_source.h"

namespace norvu {

// System-wide hot keys as key grabs on the root window, on a connection of their own whose events the
// main loop reads. Each hot key is grabbed four times, with and without NumLock and CapsLock, so that the
// lock keys do not change what a key combination does.
class X11HotKeys final : public HotKeyFacility {
 public:
  // The handler runs on the main thread (the GLib main loop).
  static std::expected<std::unique_ptr<X11HotKeys>, std::string> open(HotKeyHandler handler);
  ~X11HotKeys() override;

  std::expected<void, std::string> register_hotkey(const HotKey& key) override;
  void unregister_hotkey(const HotKey& key) override;

 private:
  struct Grab {
    std::uint8_t keycode;
    std::uint16_t modifiers;
  };
  X11HotKeys(XcbDisplay display, HotKeyHandler handler);
  std::expected<Grab, std::string> to_grab(const HotKey& key) const;
  void ungrab(const Grab& grab);
  void on_events(std::vector<XcbOwned<xcb_generic_event_t>>& batch);

  XcbDisplay display_;
  HotKeyHandler handler_;
  std::uint16_t alt_mask_ = XCB_MOD_MASK_1;
  std::uint16_t super_mask_ = XCB_MOD_MASK_4;
  std::uint16_t num_lock_mask_ = XCB_MOD_MASK_2;
  std::uint8_t min_keycode_ = 8;
  std::uint8_t max_keycode_ = 255;
  std::mutex mutex_;
  std::map<HotKey, Grab> grabs_;  // guarded by mutex_
  // Main thread only: keys that are down, with the hot key their press matched. The release reports that
  // hot key whatever modifiers are still down by then.
  std::map<std::uint8_t, std::optional<HotKey>> held_;
  std::unique_ptr<XcbEventSource> source_;
};

}  // namespace norvu
