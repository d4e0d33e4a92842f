#include "platform/gtk_app.h"

#include <gtk/gtk.h>

#include "platform/gtk_desktop.h"
#include "platform/gtk_shell.h"
#include "platform/notifications.h"
#include "platform/x11_hotkeys.h"

namespace norvu {

void prefer_x11_display() { g_setenv("GDK_BACKEND", "x11", TRUE); }

std::expected<void, std::string> open_display() {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open display");
  return {};
}

struct GtkApp::Impl {
  Impl(const AppContext& context, EventBus& events, EntryFacts facts)
      : shell(context, events), desktop(std::move(facts)) {}

  GtkShell shell;
  GtkDesktop desktop;
  bool show_main = true;
  bool started = false;
  Starts starts;
  std::function<void(const std::string&, const std::optional<std::string>&)> notification_clicked;

  // The answer is the exit status of the copy that was started: 0 for a later start that handed over.
  static int on_command_line(GApplication* app, GApplicationCommandLine* command_line, Impl* self) {
    int argc = 0;
    char** argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    if (g_application_command_line_get_is_remote(command_line)) {
      self->starts.second(args);
      return 0;
    }
    if (self->started) return 0;
    self->started = true;
    self->desktop.attach(app);
    install_notification_clicks(app, [self](const NotificationSource& source) {
      if (self->notification_clicked) self->notification_clicked(source.window, source.tag);
    });
    self->shell.create_windows(self->show_main);
    self->starts.first();
    return 0;
  }
};

GtkApp::GtkApp(const AppContext& context, EventBus& events, EntryFacts facts)
    : impl_(std::make_unique<Impl>(context, events, std::move(facts))) {}

GtkApp::~GtkApp() = default;

WindowHost& GtkApp::windows() { return impl_->shell; }
DesktopHost& GtkApp::desktop() { return impl_->desktop; }
const EntryFacts& GtkApp::facts() const { return impl_->desktop.facts(); }

std::expected<void, std::string> GtkApp::create_tray(const std::string& icon, const std::vector<TrayItem>& items,
                                                     Tray::Clicked clicked) {
  return impl_->desktop.create_tray(icon, items, std::move(clicked));
}

void GtkApp::on_page_started(std::function<void(const std::string& label)> handler) {
  impl_->shell.on_page_started(std::move(handler));
}

void GtkApp::on_visibility_changed(std::function<void(const std::string& label)> handler) {
  impl_->shell.on_visibility_changed(std::move(handler));
}

void GtkApp::on_notification_clicked(
    std::function<void(const std::string& window, const std::optional<std::string>& tag)> handler) {
  impl_->notification_clicked = std::move(handler);
}

void GtkApp::evaluate(const std::string& label, const std::string& expression,
                      std::function<void(std::expected<Json, std::string>)> done) {
  impl_->shell.evaluate(label, expression, std::move(done));
}

int GtkApp::run(int argc, char** argv, const Bridge& bridge, bool show_main, Starts starts) {
  impl_->show_main = show_main;
  impl_->starts = std::move(starts);
  GtkApplication* app = gtk_application_new(facts().id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(app, "command-line", G_CALLBACK(Impl::on_command_line), impl_.get());
  // The program keeps running in the tray with every window hidden.
  g_signal_connect(app, "startup", G_CALLBACK(+[](GApplication* a, gpointer) { g_application_hold(a); }), nullptr);

  // The main page's web process starts before this copy asks the session bus whether it is the only one:
  // the answer, GTK's own start (it reads its theme) and the windows are done while that process starts.
  // A later copy, which hands its arguments over and ends, leaves the page unloaded: the page's requests
  // are answered only once the main loop runs.
  impl_->shell.attach(app, &bridge);
  impl_->shell.start_main_page(impl_->starts.web_process_next);
  if (impl_->starts.pages_started) impl_->starts.pages_started();
  GError* error = nullptr;
  bool remote = false;
  if (g_application_register(G_APPLICATION(app), nullptr, &error)) {
    remote = g_application_get_is_remote(G_APPLICATION(app));
  } else {
    // Without a session bus there is no one to hand over to: run as the only copy.
    g_clear_error(&error);
    g_application_set_flags(G_APPLICATION(app),
                            GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_NON_UNIQUE));
  }
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  if (impl_->starts.ended) impl_->starts.ended();
  g_object_unref(app);
  if (remote) return 0;  // a later copy ends here once it has handed its arguments over
  return status != 0 ? status : impl_->shell.exit_code();
}

std::expected<std::unique_ptr<HotKeyFacility>, std::string> open_global_hotkeys(HotKeyHandler handler) {
  auto hotkeys = X11HotKeys::open(std::move(handler));
  if (!hotkeys) return std::unexpected(hotkeys.error());
  return std::unique_ptr<HotKeyFacility>(std::move(*hotkeys));
}

}  // namespace norvu
