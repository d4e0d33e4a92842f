#pragma once
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/tray_menu.h"

namespace norvu {

// The status-notifier tray icon with its menu, exported over the session bus. Without a tray host the
// icon simply is not shown; that is not an error. Main thread only.
class Tray {
 public:
  using Clicked = std::function<void(const std::string& id)>;

  // `icon` is an icon file's path or an icon name.
  static std::expected<std::unique_ptr<Tray>, std::string> create(const std::string& id, const std::string& icon,
                                                                   const std::vector<TrayItem>& items,
                                                                   Clicked clicked);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Replaces the whole menu; no item keeps state from an earlier one.
  std::expected<void, std::string> set_menu(const std::vector<TrayItem>& items);
  void set_tooltip(const std::string& text);

  struct Impl;

 private:
  explicit Tray(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace norvu
