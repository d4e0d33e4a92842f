#include "platform/gtk_shell.h"

#include <gdk/gdkx.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <utility>

#include "bridge/bridge.h"
#include "bridge/page_message.h"
#include "desktop/facility_commands.h"
#include "files/cache_commands.h"
#include "platform/asset_scheme.h"
#include "platform/bridge_script.h"
#include "platform/main_loop.h"
#include "platform/notifications.h"
#include "platform/user_launch.h"
#include "platform/web_acceleration.h"
#include "platform/window_move.h"
#include "text/json_input.h"

namespace norvu {

namespace {

// Sends a page's channel messages back into that page, as long as the page that made the channel is
// still loaded.
class PageChannelSink : public ChannelSink {
 public:
  explicit PageChannelSink(std::function<void(Json)> deliver) : deliver_(std::move(deliver)) {}
  std::uint64_t generation() const override { return generation_.load(); }
  bool send(std::int64_t id, std::uint64_t generation, Json message) override {
    if (generation != generation_.load()) return false;
    deliver_(channel_envelope(id, std::move(message)));
    return true;
  }
  void page_started() { ++generation_; }

 private:
  std::function<void(Json)> deliver_;
  std::atomic<std::uint64_t> generation_ = 0;
};

std::string website_data_dir() {
  const char* xdg = g_getenv("XDG_DATA_HOME");
  std::filesystem::path base = (xdg && *xdg) ? std::filesystem::path(xdg)
                                             : std::filesystem::path(g_get_home_dir()) / ".local" / "share";
  return (base / "com.getnorvu.norvu" / "webview").string();
}

// The extension the web process loads (tools/web_extension) lives in a folder of its own beside the program.
std::string web_extensions_dir() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "web-extensions";
  return !ec && std::filesystem::is_directory(dir, ec) ? dir.string() : std::string();
}

bool is_own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && std::string_view(uri).starts_with(kAssetOrigin);
}

// GTK sizes are logical; the window commands speak physical pixels.
int scale_of(GtkWidget* widget) { return std::max(1, gtk_widget_get_scale_factor(widget)); }

MonitorInfo monitor_info(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return {area.x * scale, area.y * scale, static_cast<std::uint32_t>(std::max(0, area.width * scale)),
          static_cast<std::uint32_t>(std::max(0, area.height * scale)), static_cast<double>(scale)};
}

// The window manager's frame around a mapped window, in logical pixels (none without a window manager).
std::optional<GdkRectangle> frame_of(GtkWidget* window) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (gdk == nullptr || !gtk_widget_get_mapped(window)) return std::nullopt;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return frame;
}

int to_logical(double value) { return static_cast<int>(std::lround(value)); }

constexpr std::string_view kMainLabel = "main";
// How long after the main page has loaded the side pages wait for its start to be reported (its own
// script reports at the latest 8 s after the first paint).
constexpr guint kSidePagesFallbackMs = 12000;
// The side pages load one at a time, each this long after the one before has loaded (the first this long
// after the main page's start): a side page's load (its script's parse and run) holds the web process the
// main page shares for 100–150 ms, and three loaded together held it 240–315 ms at a time, just after a
// large library's first list.
constexpr guint kSidePageSpacingMs = 300;
// How long a side page's load is waited for at most before the next one starts.
constexpr guint kSidePageLoadWaitMostMs = 3000;

}  // namespace

struct GtkShell::Slot {
  GtkShell* shell = nullptr;
  WindowSpec spec;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::shared_ptr<PageChannelSink> channels;
  DroppedMessages dropped;
  int min_width = 0, min_height = 0;  // logical
  bool resizable = true;
  std::optional<HeldPress> press;  // the primary button held on the page, for a move by its header
  bool page_requested = false;
};

namespace {

// A fixed size is a maximum equal to the minimum: GTK ignores a resize of a window that is no longer
// resizable, so gtk_window_set_resizable would freeze the window at its old size.
void apply_size_hints(GtkWindow* window, int min_width, int min_height, bool resizable) {
  GdkGeometry hints{};
  hints.min_width = min_width;
  hints.min_height = min_height;
  hints.max_width = min_width;
  hints.max_height = min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints,
                                resizable ? GDK_HINT_MIN_SIZE : GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

}  // namespace

bool open_with_default_handler(const std::string& url) { return open_with_user_environment(url).has_value(); }

GtkShell::GtkShell(const AppContext& context, EventBus& events) : context_(context), events_(events) {
  events_.add_listener([this](const std::string& target, const std::string& name, const Json& payload) {
    run_on_main([this, target, name, payload] { on_event(target, name, payload); });
  });
}

GtkShell::~GtkShell() {
  if (side_pages_timer_ != 0) g_source_remove(side_pages_timer_);
  if (next_side_page_timer_ != 0) g_source_remove(next_side_page_timer_);
  if (restart_timer_ != 0) g_source_remove(restart_timer_);
  for (auto& slot : slots_) {
    if (slot->content) g_object_unref(slot->content);
  }
  if (web_context_) g_object_unref(web_context_);
}

void GtkShell::start_main_page(const std::function<void()>& before_load) {
  if (web_context_ != nullptr) return;
  const std::string data_dir = website_data_dir();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                    "base-cache-directory", data_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (const std::string extensions = web_extensions_dir(); !extensions.empty())
    webkit_web_context_set_web_extensions_directory(web_context_, extensions.c_str());
  webkit_web_context_register_uri_scheme(web_context_, std::string(kAssetScheme).c_str(), on_asset_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAssetScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAssetScheme).c_str());
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  allow_page_notifications(web_context_, std::string(kAssetOrigin).c_str());

  const bool has_main = std::ranges::any_of(context_.windows, [](const WindowSpec& w) { return w.label == kMainLabel; });
  for (const auto& spec : context_.windows)
    if (spec.label == kMainLabel || !has_main) {
      Slot& main = add_view(spec);
      if (before_load) before_load();
      load_page(main);
      return;
    }
}

GtkShell::Slot& GtkShell::add_view(const WindowSpec& spec) {
  auto slot = std::make_unique<Slot>();
  Slot* s = slot.get();
  s->shell = this;
  s->spec = spec;
  s->channels = std::make_shared<PageChannelSink>(
      [this, s](Json message) { run_on_main([this, s, message = std::move(message)] { deliver(*s, message); }); });

  s->content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script(spec.label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(s->content, script);
  webkit_user_script_unref(script);
  g_signal_connect(s->content, "script-message-received::norvu", G_CALLBACK(on_script_message), s);
  webkit_user_content_manager_register_script_message_handler(s->content, "norvu");
  if (spec.label == kMainLabel) {
    WebKitUserScript* started =
        webkit_user_script_new(std::string(main_started_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(s->content, started);
    webkit_user_script_unref(started);
    g_signal_connect(s->content, "script-message-received::norvuStarted", G_CALLBACK(on_main_started), this);
    webkit_user_content_manager_register_script_message_handler(s->content, "norvuStarted");
  }
  slots_.push_back(std::move(slot));
  make_view(*s);
  return *s;
}

void GtkShell::make_view(Slot& s) {
  // The side views are related to the first so that all four pages share one web process (and these
  // settings).
  WebKitWebView* first = slots_.front().get() == &s ? nullptr : slots_.front()->view;
  if (first == nullptr) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    apply_web_acceleration(settings);
    s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "settings", settings,
                                          "user-content-manager", s.content, nullptr));
    g_object_unref(settings);
  } else {
    s.view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first, "user-content-manager", s.content, nullptr));
  }
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(on_decide_policy), &s);
  g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &s);
  g_signal_connect(s.view, "load-changed", G_CALLBACK(on_load_changed), &s);
  forward_page_notifications(s.view, G_APPLICATION(app_), s.spec.label);
  g_signal_connect(s.view, "permission-request", G_CALLBACK(on_permission_request), &s);
  track_primary_press(GTK_WIDGET(s.view), s.press);
  if (s.spec.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(s.view, &clear);
  } else if (s.spec.background) {
    const auto& c = *s.spec.background;
    const GdkRGBA colour{c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0};
    webkit_web_view_set_background_color(s.view, &colour);
  }
}

void GtkShell::create_windows(bool show_main) {
  start_main_page();
  // Switching GTK to its dark theme reads the theme again (15 to 20 ms): done once the main page's web
  // process is starting, and before any window is drawn.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  for (const auto& spec : context_.windows) {
    Slot* s = slot(spec.label);
    if (s == nullptr) s = &add_view(spec);
    GtkWidget* window = gtk_application_window_new(app_);
    s->window = window;
    gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
    gtk_window_set_role(GTK_WINDOW(window), spec.label.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(spec.width), static_cast<int>(spec.height));
    s->min_width = static_cast<int>(spec.min_width);
    s->min_height = static_cast<int>(spec.min_height);
    apply_size_hints(GTK_WINDOW(window), s->min_width, s->min_height, true);
    gtk_window_set_decorated(GTK_WINDOW(window), spec.decorations);
    gtk_window_set_keep_above(GTK_WINDOW(window), spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), spec.skip_taskbar);
    if (spec.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    if (context_.icon_png) {
      GInputStream* stream = g_memory_input_stream_new_from_data(context_.icon_png->data(),
                                                                 static_cast<gssize>(context_.icon_png->size()), nullptr);
      if (GdkPixbuf* icon = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr)) {
        gtk_window_set_icon(GTK_WINDOW(window), icon);
        g_object_unref(icon);
      }
      g_object_unref(stream);
    }
    if (spec.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(window);
      if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
      gtk_widget_set_app_paintable(window, TRUE);
    }
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(window, "notify::visible", G_CALLBACK(on_visible_notify), s);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(s->view));
    gtk_widget_show(GTK_WIDGET(s->view));

    // Every window exists from the start (realised, with its title and size); only main is shown.
    gtk_widget_realize(window);
    if (spec.visible && show_main) gtk_window_present(GTK_WINDOW(window));
  }
}

void GtkShell::load_page(Slot& s) {
  if (s.page_requested) return;
  s.page_requested = true;
  const std::string uri = std::string(kAssetOrigin) + "/" + s.spec.page;
  webkit_web_view_load_uri(s.view, uri.c_str());
}

void GtkShell::load_side_pages() {
  if (side_pages_timer_ != 0) {
    g_source_remove(side_pages_timer_);
    side_pages_timer_ = 0;
  }
  if (side_pages_loaded_) return;
  side_pages_loaded_ = true;
  next_side_page_in(kSidePageSpacingMs);
}

void GtkShell::next_side_page_in(guint ms) {
  if (next_side_page_timer_ != 0) g_source_remove(next_side_page_timer_);
  next_side_page_timer_ =
      g_timeout_add(ms, &on_timer<&GtkShell::next_side_page_timer_, &GtkShell::load_next_side_page>, this);
}

void GtkShell::load_next_side_page() {
  const auto next = std::ranges::find_if(slots_, [](const auto& s) { return !s->page_requested; });
  if (next == slots_.end()) return;
  load_page(**next);
  // Its load's end sets the next one going; should that never be told, this does.
  next_side_page_in(kSidePageLoadWaitMostMs);
}

void GtkShell::on_main_started(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  Slot* main = shell->slot(kMainLabel);
  if (main != nullptr && is_own_page(main->view)) shell->load_side_pages();
}

GtkShell::Slot* GtkShell::slot(std::string_view label) const {
  for (const auto& s : slots_)
    if (s->spec.label == label) return s.get();
  return nullptr;
}

GtkWindow* GtkShell::gtk_window(std::string_view label) const {
  Slot* s = slot(label);
  return s ? GTK_WINDOW(s->window) : nullptr;
}

namespace {

// Calls a function in the page with its arguments (a floating a{sv}), answering nothing. WebKit does not take
// the arguments over: held here and let go once the call is sent, or every message delivered (each answer's
// whole text) stays in this process for as long as it runs.
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

void call_page_function(WebKitWebView* view, const char* body, GVariant* arguments) {
  const std::unique_ptr<GVariant, VariantUnref> held(g_variant_ref_sink(arguments));
  webkit_web_view_call_async_javascript_function(view, body, -1, held.get(), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

}  // namespace

// The message goes as an argument, not inside the script's source: the page then reads it with JSON.parse,
// which is many times faster than compiling a large reply (a cache file, a call) as a script.
void GtkShell::deliver(Slot& s, const Json& message) {
  deliver_text(s, message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void GtkShell::deliver_text(Slot& s, const std::string& text) {
  freed_memory_.passed(text.size());
  if (!is_own_page(s.view)) return;
  static constexpr char kDeliver[] = "window.__NORVU_DELIVER__ && window.__NORVU_DELIVER__(JSON.parse(message))";
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(text.c_str()));
  call_page_function(s.view, kDeliver, g_variant_builder_end(&arguments));
}

void GtkShell::deliver_answer_text(Slot& s, std::int64_t id, const std::string& text) {
  freed_memory_.passed(text.size());
  if (!is_own_page(s.view)) return;
  static constexpr char kDeliver[] = "window.__NORVU_DELIVER_TEXT__ && window.__NORVU_DELIVER_TEXT__(id, message)";
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "id", g_variant_new_int64(id));
  g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(text.c_str()));
  call_page_function(s.view, kDeliver, g_variant_builder_end(&arguments));
}

void GtkShell::on_event(const std::string& target, const std::string& name, const Json& payload) {
  const Json message{{"event", name}, {"payload", payload}};
  for (auto& s : slots_)
    if (target == kAllWindows || target == s->spec.label) deliver(*s, message);
}

void GtkShell::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  auto* s = static_cast<Slot*>(data);
  GtkShell* shell = s->shell;
  // Only our own page, served from the embedded assets, may reach native code.
  if (shell->bridge_ == nullptr || !is_own_page(s->view)) return;
  if (!jsc_value_is_string(value)) {
    s->dropped.note(s->spec.label, "not a text");
    return;
  }
  char* text = jsc_value_to_string(value);
  const std::string_view message = text ? std::string_view(text) : std::string_view();
  shell->freed_memory_.passed(message.size());
  auto call = read_page_call(message);
  g_free(text);
  if (!call) {
    s->dropped.note(s->spec.label, call.error());
    return;
  }
  auto reply = page_reply(
      s->channels, *call, [](std::function<void()> work) { run_on_main(std::move(work)); },
      [shell, s](const PageAnswer& answer) {
        if (answer.bare_text) shell->deliver_answer_text(*s, answer.id, answer.text);
        else shell->deliver_text(*s, answer.text);
      });
  shell->bridge_->call(s->spec.label, call->cmd, std::move(call->args), s->channels, std::move(reply));
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
  auto* s = static_cast<Slot*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view url = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && url.starts_with(kAssetScheme)) return FALSE;
  // Our pages never leave the embedded assets; links the user clicks open in the desktop's default
  // handler instead, within the same URL scope as the page's explicit open-URL calls.
  webkit_policy_decision_ignore(decision);
  const bool user_click = webkit_navigation_action_is_user_gesture(action);
  if (user_click && opener_admits(s->shell->context_.security, s->spec.label, url))
    open_with_default_handler(std::string(url));
  return TRUE;
}

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* s = static_cast<Slot*>(data);
  GtkShell* shell = s->shell;
  if (event == WEBKIT_LOAD_STARTED) {
    if (s->spec.label == kMainLabel)
      shell->main_without_caches_ = std::exchange(shell->main_without_caches_next_, false);
    s->channels->page_started();
    if (shell->page_started_) shell->page_started_(s->spec.label);
    return;
  }
  if (event == WEBKIT_LOAD_FINISHED && s->spec.label != kMainLabel && shell->side_pages_loaded_ &&
      shell->next_side_page_timer_ != 0) {
    shell->next_side_page_in(kSidePageSpacingMs);
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED || s->spec.label != kMainLabel || shell->side_pages_loaded_) return;
  // A hidden main window paints nothing, so there is nothing to wait for.
  if (!gtk_widget_get_visible(s->window)) {
    shell->load_side_pages();
  } else if (shell->side_pages_timer_ == 0) {
    shell->side_pages_timer_ = g_timeout_add(
        kSidePagesFallbackMs, &on_timer<&GtkShell::side_pages_timer_, &GtkShell::load_side_pages>, shell);
  }
}

void GtkShell::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  GtkShell* shell = static_cast<Slot*>(data)->shell;
  // The four views share the process: each tells of the same end.
  if (shell->restart_timer_ != 0) return;
  const auto wait = shell->restarts_.wait_after_end(std::chrono::steady_clock::now());
  shell->restart_timer_ = g_timeout_add(
      static_cast<guint>(wait.count()), &on_timer<&GtkShell::restart_timer_, &GtkShell::renew_pages>, shell);
}

// The views are made anew rather than reloaded: a view reloaded after its process ended gets a process of
// its own (four processes where one served), and a view whose first load never committed has nothing to
// reload and stays blank. Made anew, the side views are related to the new main view again, and every page
// that had been asked for loads from its start.
void GtkShell::renew_pages() {
  if (!after_process_end_) {
    after_process_end_ = true;
    // Tells every later load of each page that it comes after an end (see `page_restarted_script`).
    WebKitUserScript* restarted =
        webkit_user_script_new(std::string(page_restarted_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    for (auto& s : slots_) webkit_user_content_manager_add_script(s->content, restarted);
    webkit_user_script_unref(restarted);
  }
  for (auto& s : slots_) {
    WebKitWebView* old = s->view;
    g_signal_handlers_disconnect_by_data(old, s.get());
    make_view(*s);
    if (s->window != nullptr) {
      gtk_container_remove(GTK_CONTAINER(s->window), GTK_WIDGET(old));  // the window held its one reference
      gtk_container_add(GTK_CONTAINER(s->window), GTK_WIDGET(s->view));
      gtk_widget_show(GTK_WIDGET(s->view));
    } else {
      g_object_unref(g_object_ref_sink(old));
    }
  }
  for (auto& s : slots_) {
    if (!std::exchange(s->page_requested, false)) continue;
    // Whatever took the process down may be a cache file the main page reads as it starts: that start does
    // without them, and writes them anew.
    if (s->spec.label == kMainLabel) main_without_caches_next_ = true;
    load_page(*s);
  }
}

void GtkShell::on_visible_notify(GObject*, GParamSpec*, gpointer data) {
  auto* s = static_cast<Slot*>(data);
  // A side window shown before the main page started gets its page now rather than an empty frame.
  if (gtk_widget_get_visible(s->window)) s->shell->load_page(*s);
  if (s->shell->visibility_changed_) s->shell->visibility_changed_(s->spec.label);
}

gboolean GtkShell::on_delete(GtkWidget* widget, GdkEvent*, gpointer) {
  // Closing only hides: the window and its page live as long as the process.
  gtk_widget_hide(widget);
  return TRUE;
}

gboolean GtkShell::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

namespace {

// An answer given to WebKit: on the main thread, where each request is finished.
void finish_request(WebKitURISchemeRequest* request, const AssetAnswer& answer, bool cache) {
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  const char* reason = answer.status == 200 ? "OK" : answer.status == 403 ? "Forbidden" : "Not Found";
  webkit_uri_scheme_response_set_status(response, answer.status, reason);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!answer.csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", answer.csp.c_str());
  // A cache file changes under the same name: never answered from WebKit's own cache.
  if (cache) soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The library's calls as the page tells them ("?calls=<n>"), which bound what a cache file may hold.
std::optional<std::size_t> calls_of(WebKitURISchemeRequest* request) {
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const std::size_t query = uri.find('?');
  if (query == std::string_view::npos) return std::nullopt;
  std::string_view rest = uri.substr(query + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    const std::string_view pair = rest.substr(0, rest.find('&'));
    rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
    if (!pair.starts_with("calls=")) continue;
    std::size_t calls = 0;
    const std::string_view digits = pair.substr(6);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), calls);
    if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) return calls;
    return std::nullopt;
  }
  return std::nullopt;
}

// One cache file's read, on a worker thread of GLib's: a large file read on the main thread would hold up
// every window's drawing meanwhile. A file that cannot be read (one past its library's bound included) is
// refused, which the page takes for no cache.
struct CacheRead {
  std::string name;
  std::optional<std::size_t> calls;
  AssetAnswer answer;
};

void read_cache_answer(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* read = static_cast<CacheRead*>(data);
  // Nothing may be thrown from GLib's thread.
  try {
    auto text = read_cache_file(read->name, read->calls);
    if (!text) read->answer = {403, "text/plain", "Forbidden", ""};
    else if (!*text) read->answer = {404, "text/plain", "Not Found", ""};
    else read->answer = {200, "text/plain; charset=utf-8", std::move(**text), ""};
  } catch (const std::exception&) {
    read->answer = {403, "text/plain", "Forbidden", ""};
  }
  g_task_return_boolean(task, TRUE);
}

void cache_read_done(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  finish_request(request, static_cast<CacheRead*>(g_task_get_task_data(G_TASK(result)))->answer, true);
  g_object_unref(request);
}

}  // namespace

// The main page fetches its large cache files ("/cache/<name>") instead of receiving them through the bridge;
// like the cache commands, they are the main window's alone. Answered later, once read off the main thread;
// nothing else is answered (nothing is read) when the request is refused at once.
std::optional<AssetAnswer> GtkShell::answer_cache_request(WebKitURISchemeRequest* request,
                                                          std::string_view name) const {
  const Slot* main = slot(kMainLabel);
  if (main == nullptr || webkit_uri_scheme_request_get_web_view(request) != main->view || !is_own_page(main->view))
    return AssetAnswer{403, "text/plain", "Forbidden", ""};
  if (main_without_caches_) return AssetAnswer{404, "text/plain", "Not Found", ""};
  GTask* task = g_task_new(nullptr, nullptr, &cache_read_done, g_object_ref(request));
  g_task_set_task_data(task, new CacheRead{std::string(name), calls_of(request), {}},
                       [](gpointer data) { delete static_cast<CacheRead*>(data); });
  g_task_run_in_thread(task, &read_cache_answer);
  g_object_unref(task);
  return std::nullopt;
}

void GtkShell::on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  constexpr std::string_view kCachePrefix = "/cache/";
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.starts_with(kCachePrefix)) {
    if (auto answer = shell->answer_cache_request(request, path.substr(kCachePrefix.size())))
      finish_request(request, *answer, true);
    return;
  }
  finish_request(request, answer_asset_request(shell->context_, path), false);
}

void GtkShell::evaluate(const std::string& label, const std::string& expression,
                        std::function<void(std::expected<Json, std::string>)> done) {
  Slot* s = slot(label);
  if (s == nullptr) {
    done(std::unexpected("no window " + label));
    return;
  }
  const std::string body = "return await (" + expression + ");";
  auto* callback = new std::function<void(std::expected<Json, std::string>)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      s->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::expected<Json, std::string>)>> cb(
            static_cast<std::function<void(std::expected<Json, std::string>)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
        if (value == nullptr) {
          std::string text = error ? error->message : "evaluation failed";
          if (error) g_error_free(error);
          (*cb)(std::unexpected(text));
          return;
        }
        Json out = nullptr;
        if (!jsc_value_is_undefined(value)) {
          char* text = jsc_value_to_json(value, 0);
          auto parsed = text ? parse_outside_json(text) : std::expected<Json, std::string>(nullptr);
          g_free(text);
          out = parsed ? std::move(*parsed) : Json(nullptr);
        }
        g_object_unref(value);
        (*cb)(std::move(out));
      },
      callback);
}

bool GtkShell::exists(std::string_view label) const { return slot(label) != nullptr; }

void GtkShell::show(std::string_view label) {
  if (Slot* s = slot(label)) gtk_widget_show(s->window);
}

void GtkShell::hide(std::string_view label) {
  if (Slot* s = slot(label)) gtk_widget_hide(s->window);
}

bool GtkShell::is_visible(std::string_view label) const {
  Slot* s = slot(label);
  return s != nullptr && gtk_widget_get_visible(s->window);
}

void GtkShell::bring_forward(std::string_view label) {
  Slot* s = slot(label);
  if (s == nullptr) return;
  gtk_window_deiconify(GTK_WINDOW(s->window));
  gtk_widget_show(s->window);
  gtk_window_present(GTK_WINDOW(s->window));
}

unsigned long GtkShell::native_window(std::string_view label) const {
  Slot* s = slot(label);
  if (s == nullptr) return 0;
  GdkWindow* window = gtk_widget_get_window(s->window);
  return window != nullptr && GDK_IS_X11_WINDOW(window) ? GDK_WINDOW_XID(window) : 0;
}

void GtkShell::focus(std::string_view label) {
  if (Slot* s = slot(label)) gtk_window_present(GTK_WINDOW(s->window));
}

std::optional<PhysicalSize> GtkShell::outer_size(std::string_view label) const {
  Slot* s = slot(label);
  if (s == nullptr) return std::nullopt;
  const int scale = scale_of(s->window);
  int width = 0, height = 0;
  if (const auto frame = frame_of(s->window)) {
    width = frame->width;
    height = frame->height;
  } else {
    gtk_window_get_size(GTK_WINDOW(s->window), &width, &height);
  }
  return PhysicalSize{static_cast<std::uint32_t>(std::max(0, width * scale)),
                      static_cast<std::uint32_t>(std::max(0, height * scale))};
}

std::optional<PhysicalPoint> GtkShell::outer_position(std::string_view label) const {
  Slot* s = slot(label);
  if (s == nullptr) return std::nullopt;
  const int scale = scale_of(s->window);
  int x = 0, y = 0;
  if (const auto frame = frame_of(s->window)) {
    x = frame->x;
    y = frame->y;
  } else {
    gtk_window_get_position(GTK_WINDOW(s->window), &x, &y);
  }
  return PhysicalPoint{x * scale, y * scale};
}

void GtkShell::set_size(std::string_view label, PhysicalSize size) {
  Slot* s = slot(label);
  if (s == nullptr) return;
  const double scale = scale_of(s->window);
  // gtk_window_resize sizes the content; the frame, when a window manager draws one, comes on top.
  int frame_w = 0, frame_h = 0;
  if (const auto frame = frame_of(s->window)) {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(s->window), &width, &height);
    frame_w = std::max(0, frame->width - width);
    frame_h = std::max(0, frame->height - height);
  }
  gtk_window_resize(GTK_WINDOW(s->window), std::max(1, to_logical(size.width / scale) - frame_w),
                    std::max(1, to_logical(size.height / scale) - frame_h));
}

void GtkShell::set_logical_size(std::string_view label, double width, double height) {
  if (Slot* s = slot(label)) gtk_window_resize(GTK_WINDOW(s->window), std::max(1, to_logical(width)), std::max(1, to_logical(height)));
}

void GtkShell::set_min_logical_size(std::string_view label, double width, double height) {
  Slot* s = slot(label);
  if (s == nullptr) return;
  s->min_width = to_logical(width);
  s->min_height = to_logical(height);
  apply_size_hints(GTK_WINDOW(s->window), s->min_width, s->min_height, s->resizable);
}

void GtkShell::set_position(std::string_view label, PhysicalPoint position) {
  Slot* s = slot(label);
  if (s == nullptr) return;
  const double scale = scale_of(s->window);
  gtk_window_move(GTK_WINDOW(s->window), to_logical(position.x / scale), to_logical(position.y / scale));
}

void GtkShell::set_logical_position(std::string_view label, double x, double y) {
  if (Slot* s = slot(label)) gtk_window_move(GTK_WINDOW(s->window), to_logical(x), to_logical(y));
}

void GtkShell::set_resizable(std::string_view label, bool resizable) {
  Slot* s = slot(label);
  if (s == nullptr) return;
  s->resizable = resizable;
  apply_size_hints(GTK_WINDOW(s->window), s->min_width, s->min_height, resizable);
}

void GtkShell::set_always_on_top(std::string_view label, bool on_top) {
  if (Slot* s = slot(label)) gtk_window_set_keep_above(GTK_WINDOW(s->window), on_top);
}

std::optional<MonitorInfo> GtkShell::current_monitor(std::string_view label) const {
  Slot* s = slot(label);
  if (s == nullptr) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(s->window);
  if (gdk == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (monitor == nullptr) return std::nullopt;
  return monitor_info(monitor);
}

std::optional<MonitorInfo> GtkShell::primary_monitor(std::string_view label) const {
  Slot* s = slot(label);
  if (s == nullptr) return std::nullopt;
  GdkDisplay* display = gtk_widget_get_display(s->window);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  return monitor_info(monitor);
}

// X11 has no blur behind windows: the panel keeps its translucent background either way.
bool GtkShell::set_frosted(std::string_view label, bool) { return slot(label) != nullptr; }

bool GtkShell::begin_move(std::string_view label) {
  Slot* s = slot(label);
  return s != nullptr && begin_move_under_press(GTK_WINDOW(s->window), s->press);
}

void GtkShell::probe_page(std::string_view label, int timeout_ms, std::function<void(bool)> done) {
  struct Probe {
    std::function<void(bool)> done;
    guint timer = 0;
    void finish(bool answered) {
      if (!done) return;
      auto callback = std::move(done);
      done = nullptr;
      callback(answered);
    }
  };
  auto probe = std::make_shared<Probe>();
  probe->done = std::move(done);
  probe->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max(0, timeout_ms)),
      [](gpointer data) -> gboolean {
        auto& p = *static_cast<std::shared_ptr<Probe>*>(data);
        p->timer = 0;
        p->finish(false);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Probe>(probe), [](gpointer data) { delete static_cast<std::shared_ptr<Probe>*>(data); });
  evaluate(std::string(label), "true", [probe](std::expected<Json, std::string> result) {
    if (probe->timer != 0) {
      g_source_remove(probe->timer);
      probe->timer = 0;
    }
    probe->finish(result.has_value());
  });
}

void GtkShell::request_exit(int code) {
  exit_code_ = code;
  if (app_) g_application_quit(G_APPLICATION(app_));
}

}  // namespace norvu
