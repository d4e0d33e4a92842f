#pragma once
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_context/app_context.h"
#include "bridge/events.h"
#include "desktop/desktop_host.h"
#include "desktop/window_host.h"
#include "platform/desktop_entries.h"
#include "platform/hotkey.h"
#include "platform/tray.h"
#include "text/json.h"

namespace norvu {

class Bridge;

// Norvu speaks X11; under Wayland it runs through XWayland. Called first, before any thread starts.
void prefer_x11_display();
// Decides the web views' hardware acceleration for this display and sets the environment WebKit's
// processes read (see platform/web_acceleration.h): call it before any thread starts.
void choose_web_acceleration();
// Opens the display for GTK.
std::expected<void, std::string> open_display();

// The GTK application: one running copy that later starts hand their arguments to, the windows with their
// pages, and the desktop facilities (tray, opener, notifications, autostart).
class GtkApp {
 public:
  struct Starts {
    // Before the main loop runs: WebKit's network process has been started and its web process is next;
    // then both have been started.
    std::function<void()> web_process_next;
    std::function<void()> pages_started;
    // The first start, on the main loop once the windows exist.
    std::function<void()> first;
    // A later start handed its arguments over.
    std::function<void(const std::vector<std::string>& args)> second;
    // The main loop has ended; the application is still alive.
    std::function<void()> ended;
  };

  GtkApp(const AppContext& context, EventBus& events, EntryFacts facts);
  ~GtkApp();
  GtkApp(const GtkApp&) = delete;
  GtkApp& operator=(const GtkApp&) = delete;

  WindowHost& windows();
  DesktopHost& desktop();
  const EntryFacts& facts() const;

  // Builds the tray icon; `icon` is a file path or an icon name.
  std::expected<void, std::string> create_tray(const std::string& icon, const std::vector<TrayItem>& items,
                                               Tray::Clicked clicked);
  // Called with a window's label each time its page starts loading (first load, reload after a crash).
  void on_page_started(std::function<void(const std::string& label)> handler);
  // Called with a window's label each time the window is shown or hidden.
  void on_visibility_changed(std::function<void(const std::string& label)> handler);
  // Called with the page's window and tag when the user clicks a notification that a page showed.
  void on_notification_clicked(
      std::function<void(const std::string& window, const std::optional<std::string>& tag)> handler);
  // Evaluates an expression in a window's page, awaiting it when it gives a promise.
  void evaluate(const std::string& label, const std::string& expression,
                std::function<void(std::expected<Json, std::string>)> done);

  // Runs the application until it ends and answers the exit status: 0 for a later start that handed its
  // arguments over. The main window is shown at the first start unless `show_main` is false.
  int run(int argc, char** argv, const Bridge& bridge, bool show_main, Starts starts);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The system-wide hot keys of the X server, delivered on the main thread.
std::expected<std::unique_ptr<HotKeyFacility>, std::string> open_global_hotkeys(HotKeyHandler handler);

}  // namespace norvu
