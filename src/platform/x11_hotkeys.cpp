/*
 * Turns key grabs on the root window into pressed and released calls of a handler. Registration
 * translates a hot key to a key code and modifier bits, grabs it and records it in grabs_; events
 * come back through the event source to on_events, which looks them up there. The mutex covers
 * grabs_ on both sides, while held_ remembers between events what each key that is down had
 * matched.
 */
#include "platform/x11_hotkeys.h"

// xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <array>
#include <optional>

namespace norvu {
namespace {

constexpr int kBadAccess = 10;
constexpr std::uint8_t kInputCodeOffset = 8;  // X key code = Linux input code + 8

// The modifier bit (mask) that holds any of `keycodes`, from the server's modifier mapping.
std::optional<std::uint16_t> modifier_of(const xcb_get_modifier_mapping_reply_t* mapping,
                                         std::initializer_list<std::uint8_t> keycodes) {
  // The mapping is eight rows of key codes, one row per modifier bit. With 4 codes per row, a
  // match at index 13 lies in row 3 and gives the mask 1 << 3 = 8.
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
  const int per = mapping->keycodes_per_modifier;
  for (int mod = 0; mod < 8; ++mod)
    for (int i = 0; i < per; ++i)
      for (std::uint8_t wanted : keycodes)
        if (codes[mod * per + i] == wanted) return static_cast<std::uint16_t>(1u << mod);
  return std::nullopt;
}

// Held keys should arrive as one press: with detectable auto-repeat the server sends repeated presses
// without the releases in between. Servers without XKB fall back to the release/press pairing below.
void ask_for_detectable_repeat(xcb_connection_t* c) {
  XcbOwned<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
  if (!use || !use->supported) return;
  // The reply is not looked at: on_events copes with repeats whether or not the server took the
  // flag.
  XcbOwned<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
      c,
      xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                               XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
      nullptr));
}

}  // namespace

std::expected<std::unique_ptr<X11HotKeys>, std::string> X11HotKeys::open(HotKeyHandler handler) {
  auto display = connect_display();
  if (!display) return std::unexpected(display.error());
  return std::unique_ptr<X11HotKeys>(new X11HotKeys(std::move(*display), std::move(handler)));
}

X11HotKeys::X11HotKeys(XcbDisplay display, HotKeyHandler handler)
    : display_(std::move(display)), handler_(std::move(handler)) {
  xcb_connection_t* c = display_.get();
  const xcb_setup_t* setup = xcb_get_setup(c);
  // to_grab turns down key codes outside this range before they reach the server.
  min_keycode_ = setup->min_keycode;
  max_keycode_ = setup->max_keycode;
  XcbOwned<xcb_get_modifier_mapping_reply_t> mapping(
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
  if (mapping) {
    // The codes of both Alt keys are looked up, 56 + 8 = 64 and 100 + 8 = 108. When neither is
    // mapped, the default mask from the declaration stays.
    alt_mask_ = modifier_of(mapping.get(), {56 + kInputCodeOffset, 100 + kInputCodeOffset}).value_or(alt_mask_);
    super_mask_ = modifier_of(mapping.get(), {125 + kInputCodeOffset, 126 + kInputCodeOffset}).value_or(super_mask_);
    num_lock_mask_ = modifier_of(mapping.get(), {69 + kInputCodeOffset}).value_or(num_lock_mask_);
  }
  ask_for_detectable_repeat(c);
  // The source comes last because on_events works with the masks set above.
  source_ = std::make_unique<XcbEventSource>(c, [this](auto& batch) { on_events(batch); });
}

X11HotKeys::~X11HotKeys() {
  // The source goes first, so that no event reaches this object while it is being taken down and
  // the connection is still there when its source ends.
  source_.reset();
  std::lock_guard lock(mutex_);
  for (const auto& [key, grab] : grabs_) ungrab(grab);
  xcb_flush(display_.get());
}

std::expected<X11HotKeys::Grab, std::string> X11HotKeys::to_grab(const HotKey& key) const {
  const std::uint32_t input = key_input_code(key.key);
  // An input code of 0 counts as a key that has no code.
  if (input == 0 || input + kInputCodeOffset < min_keycode_ || input + kInputCodeOffset > max_keycode_)
    return std::unexpected("no such key on this keyboard");
  std::uint16_t mods = 0;
  if (key.modifiers & kModAlt) mods |= alt_mask_;
  if (key.modifiers & kModCtrl) mods |= XCB_MOD_MASK_CONTROL;
  if (key.modifiers & kModShift) mods |= XCB_MOD_MASK_SHIFT;
  if (key.modifiers & kModSuper) mods |= super_mask_;
  // Input code 30 with Ctrl and Alt gives key code 38 and modifiers 4 | 8 = 12 when Alt sits on
  // the default bit.
  return Grab{static_cast<std::uint8_t>(input + kInputCodeOffset), mods};
}

void X11HotKeys::ungrab(const Grab& grab) {
  // These have to be the same four lock variants that register_hotkey grabs, or one would stay
  // grabbed. The requests are only queued here; the callers send them.
  const std::array<std::uint16_t, 4> locks = {0, XCB_MOD_MASK_LOCK, num_lock_mask_,
                                              static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock_mask_)};
  for (std::uint16_t lock : locks)
    xcb_ungrab_key(display_.get(), grab.keycode, display_.root(), static_cast<std::uint16_t>(grab.modifiers | lock));
}

std::expected<void, std::string> X11HotKeys::register_hotkey(const HotKey& key) {
  auto grab = to_grab(key);
  if (!grab) return std::unexpected(grab.error());
  std::lock_guard lock(mutex_);
  // The server accepts a repeated grab from the same client without an error, so a duplicate has
  // to be caught here.
  if (grabs_.contains(key)) return std::unexpected("not registered: already in use by this program");
  xcb_connection_t* c = display_.get();
  const std::array<std::uint16_t, 4> locks = {0, XCB_MOD_MASK_LOCK, num_lock_mask_,
                                              static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock_mask_)};
  std::array<xcb_void_cookie_t, 4> cookies{};
  // All four grabs go out before the first answer is awaited, which saves waiting for each in
  // turn.
  for (std::size_t i = 0; i < locks.size(); ++i)
    cookies[i] = xcb_grab_key_checked(c, 1, display_.root(), static_cast<std::uint16_t>(grab->modifiers | locks[i]),
                                      grab->keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  int error = 0;
  // Each cookie is asked even after a failure, so that no error is left uncollected in XCB; the
  // first one is reported.
  for (const auto& cookie : cookies)
    if (int e = request_error(c, cookie); e != 0 && error == 0) error = e;
  if (error != 0) {
    // Another client holds some variant: let go of the ones we did get, so nothing half-registered stays.
    ungrab(*grab);
    xcb_flush(c);
    return std::unexpected(error == kBadAccess ? "not registered: the keys are taken by another program"
                                               : "not registered: X error " + std::to_string(error));
  }
  grabs_.emplace(key, *grab);
  // Waiting for the answers may have read key events into XCB's queue on this thread; the main
  // loop has to look there.
  source_->wake();
  return {};
}

void X11HotKeys::unregister_hotkey(const HotKey& key) {
  std::lock_guard lock(mutex_);
  auto it = grabs_.find(key);
  if (it == grabs_.end()) return;
  ungrab(it->second);
  grabs_.erase(it);
  // Once this returns the server has dropped the grabs, so the keys are free for other programs.
  round_trip(display_.get());
  source_->wake();
}

void X11HotKeys::on_events(std::vector<XcbOwned<xcb_generic_event_t>>& batch) {
  // The CapsLock and NumLock bits are left out, so that an event from any of the four variants
  // equals the stored grab: Ctrl with CapsLock arrives as 4 | 2 = 6 and is compared as 4.
  const std::uint16_t relevant =
      static_cast<std::uint16_t>(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | alt_mask_ | super_mask_);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    // The top bit marks events that another client sent; it is masked off to get the plain type.
    const std::uint8_t type = batch[i]->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) continue;
    const auto* event = reinterpret_cast<const xcb_key_press_event_t*>(batch[i].get());
    if (type == XCB_KEY_RELEASE && i + 1 < batch.size() && (batch[i + 1]->response_type & 0x7f) == XCB_KEY_PRESS) {
      // Classic auto-repeat: a release and a press of the same key at the same moment. Neither counts.
      const auto* next = reinterpret_cast<const xcb_key_press_event_t*>(batch[i + 1].get());
      if (next->detail == event->detail && next->time == event->time) {
        // Skipping the press too leaves the key's entry in held_ as the first press made it, so
        // the key still counts as down.
        ++i;
        continue;
      }
    }
    std::optional<HotKey> hit;
    {
      // The lock ends with the search. The handler is called without it and can therefore register
      // or unregister hot keys without a deadlock.
      std::lock_guard lock(mutex_);
      for (const auto& [key, grab] : grabs_)
        if (grab.keycode == event->detail && grab.modifiers == (event->state & relevant)) hit = key;
    }
    if (type == XCB_KEY_PRESS) {
      // A press that matched nothing is recorded as well, with an empty hit, so its release stays
      // silent.
      if (!held_.emplace(event->detail, hit).second) continue;  // a repeat of a key already down
      if (hit && handler_) handler_(*hit, HotKeyState::Pressed);
    } else {
      auto down = held_.find(event->detail);
      if (down == held_.end()) continue;
      // Copied out because the erase destroys the entry.
      const std::optional<HotKey> pressed = down->second;
      held_.erase(down);
      if (pressed && handler_) handler_(*pressed, HotKeyState::Released);
    }
  }
}

}  // namespace norvu
