#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_context/app_context.h"
#include "bridge/events.h"
#include "desktop/window_host.h"
#include "platform/asset_scheme.h"
#include "platform/freed_memory.h"
#include "platform/web_process_restarts.h"
#include "text/json.h"

namespace norvu {

class Bridge;

// The four GTK windows with their web views, the asset scheme and the page bridge.
class GtkShell : public WindowHost {
 public:
  GtkShell(const AppContext& context, EventBus& events);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  void attach(GtkApplication* app, const Bridge* bridge) {
    app_ = app;
    bridge_ = bridge;
  }
  // Sets up the web context and starts loading the main page, before any window exists: the web process
  // that load starts takes longer than everything else the program does before its windows are shown.
  // Making the main view starts WebKit's network process; `before_load` runs next, then the load starts
  // the web process.
  void start_main_page(const std::function<void()>& before_load = {});
  // Creates every window of the window table; `show_main` is false when started with "--background".
  // The main page loads at once, the side pages after its start (or when their window is shown).
  void create_windows(bool show_main);

  // Evaluates an expression in a window's page, awaiting it when it gives a promise.
  void evaluate(const std::string& label, const std::string& expression,
                std::function<void(std::expected<Json, std::string>)> done);

  GtkWindow* gtk_window(std::string_view label) const;

  // Called with a window's label each time its page starts loading (first load, reload after a crash).
  void on_page_started(std::function<void(const std::string& label)> handler) { page_started_ = std::move(handler); }
  // Called with a window's label each time it is shown or hidden, on the main thread.
  void on_visibility_changed(std::function<void(const std::string& label)> handler) {
    visibility_changed_ = std::move(handler);
  }

  // WindowHost
  bool exists(std::string_view label) const override;
  void show(std::string_view label) override;
  void hide(std::string_view label) override;
  bool is_visible(std::string_view label) const override;
  void bring_forward(std::string_view label) override;
  void request_exit(int code) override;
  unsigned long native_window(std::string_view label) const override;
  void focus(std::string_view label) override;
  std::optional<PhysicalSize> outer_size(std::string_view label) const override;
  std::optional<PhysicalPoint> outer_position(std::string_view label) const override;
  void set_size(std::string_view label, PhysicalSize size) override;
  void set_logical_size(std::string_view label, double width, double height) override;
  void set_min_logical_size(std::string_view label, double width, double height) override;
  void set_position(std::string_view label, PhysicalPoint position) override;
  void set_logical_position(std::string_view label, double x, double y) override;
  void set_resizable(std::string_view label, bool resizable) override;
  void set_always_on_top(std::string_view label, bool on_top) override;
  std::optional<MonitorInfo> current_monitor(std::string_view label) const override;
  std::optional<MonitorInfo> primary_monitor(std::string_view label) const override;
  bool set_frosted(std::string_view label, bool frosted) override;
  bool begin_move(std::string_view label) override;
  void probe_page(std::string_view label, int timeout_ms, std::function<void(bool)> done) override;
  int exit_code() const { return exit_code_; }

  struct Slot;

 private:
  Slot* slot(std::string_view label) const;
  // A window's web view with its bridge, not yet in a window; the first one made sets the shared settings.
  Slot& add_view(const WindowSpec& spec);
  // A new web view for the slot: the first slot's with the shared settings, the others related to it.
  void make_view(Slot& slot);
  void load_page(Slot& slot);
  void load_side_pages();
  // Loads the first side page not loaded yet; its load's end (or a time-out) sets the one after it going.
  void load_next_side_page();
  void next_side_page_in(guint ms);
  void renew_pages();
  void deliver(Slot& slot, const Json& message);
  // A message already written as JSON text.
  void deliver_text(Slot& slot, const std::string& text);
  // A call's answer as the JSON text the page asked for (see `PageCall::as_text`).
  void deliver_answer_text(Slot& slot, std::int64_t id, const std::string& text);
  void on_event(const std::string& target, const std::string& name, const Json& payload);

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data);
  static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer);
  static void on_visible_notify(GObject*, GParamSpec*, gpointer data);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer data);
  std::optional<AssetAnswer> answer_cache_request(WebKitURISchemeRequest* request, std::string_view name) const;
  static void on_main_started(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data);
  // A one-shot timer's end: clears the member that holds its source, then runs `Then` on the shell.
  template <guint GtkShell::*Timer, void (GtkShell::*Then)()>
  static gboolean on_timer(gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    self->*Timer = 0;
    (self->*Then)();
    return G_SOURCE_REMOVE;
  }

  const AppContext& context_;
  EventBus& events_;
  const Bridge* bridge_ = nullptr;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::vector<std::unique_ptr<Slot>> slots_;
  // The side pages load once the main page has painted and ended its start: pages starting in the same
  // web process hold up the one the user is looking at. A timer stands in when nothing is reported.
  bool side_pages_loaded_ = false;
  guint side_pages_timer_ = 0;
  // Then they load one at a time: the next one's load, while one is still to come.
  guint next_side_page_timer_ = 0;
  // The web process's ends and the pages' loads after them; the main page's first load after an end does
  // without its cache files (each answers as missing, and the page makes it anew).
  WebProcessRestarts restarts_;
  guint restart_timer_ = 0;
  bool after_process_end_ = false;
  bool main_without_caches_next_ = false;
  bool main_without_caches_ = false;
  int exit_code_ = 0;
  // The room of the large messages that crossed, handed back to the system once they pause.
  FreedMemory freed_memory_;
  std::function<void(const std::string&)> page_started_;
  std::function<void(const std::string&)> visibility_changed_;
};

// Opens a URL with the desktop's default handler; false when nothing could open it.
bool open_with_default_handler(const std::string& url);

}  // namespace norvu
