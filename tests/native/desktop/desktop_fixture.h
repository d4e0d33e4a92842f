// Fakes of the window and desktop layers, and the running program's services around them.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_context/app_context.h"
#include "app_services.h"
#include "bridge/bridge.h"
#include "command_table.h"
#include "desktop/desktop.h"

namespace norvu::testing_desktop {

// Windows with geometry of their own; every operation is written to `log` so that tests can check order.
class FakeWindows : public WindowHost {
 public:
  struct Window {
    bool visible = false;
    PhysicalSize size;
    PhysicalPoint position;
    // Also supplies the scale for the logical setters; without a monitor they use 1.0.
    std::optional<MonitorInfo> monitor;  // current monitor
    bool resizable = true;
    bool on_top = false;
  };
  // std::less<> lets find() look up a string_view without building a string.
  std::map<std::string, Window, std::less<>> windows;
  std::optional<MonitorInfo> primary;
  std::vector<std::string> log;
  // Set by request_exit in place of ending the process, so a test can read the code and carry on.
  std::optional<int> exit_code;
  bool frosted_works = true;
  // The window on which the primary button is held, for begin_move.
  std::string held_on;
  // What probe_page answers: true, false, or (nullopt) never, until `answer_probe` is called.
  std::optional<bool> page_answers = true;
  // Holds the callback of an unanswered probe, so a test can answer late or not at all. A second
  // unanswered probe replaces it.
  std::function<void(bool)> pending_probe;

  FakeWindows() {
    // The windows that exist at the start. Any other label is unknown until a test adds it to
    // `windows`.
    for (const char* label : {"main", "panel", "interview", "repo"}) windows[label] = Window{};
  }

  // Null for an unknown label. Map entries don't move, so the pointer stays good while other
  // windows are added.
  Window* find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
  const Window* find(std::string_view label) const {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
  void note(std::string_view what, std::string_view label) { log.push_back(std::string(what) + " " + std::string(label)); }

  bool exists(std::string_view label) const override { return find(label) != nullptr; }
  // The call is logged even for an unknown label, and only the change of state is skipped. hide
  // and bring_forward do the same.
  void show(std::string_view label) override {
    note("show", label);
    if (auto* w = find(label)) w->visible = true;
  }
  void hide(std::string_view label) override {
    note("hide", label);
    if (auto* w = find(label)) w->visible = false;
  }
  bool is_visible(std::string_view label) const override {
    const auto* w = find(label);
    return w && w->visible;
  }
  void bring_forward(std::string_view label) override {
    note("bring_forward", label);
    // Bringing a window forward also makes it visible, without a "show" entry in the log.
    if (auto* w = find(label)) w->visible = true;
  }
  void request_exit(int code) override {
    log.push_back("exit " + std::to_string(code));
    exit_code = code;
  }
  unsigned long native_window(std::string_view) const override { return 0; }
  void focus(std::string_view label) override { note("focus", label); }
  std::optional<PhysicalSize> outer_size(std::string_view label) const override {
    const auto* w = find(label);
    return w ? std::optional(w->size) : std::nullopt;
  }
  std::optional<PhysicalPoint> outer_position(std::string_view label) const override {
    const auto* w = find(label);
    return w ? std::optional(w->position) : std::nullopt;
  }
  // The label must be in `windows`, as for the other setters of geometry and flags; only the show
  // and hide group accepts unknown ones.
  void set_size(std::string_view label, PhysicalSize size) override {
    note("set_size", label);
    find(label)->size = size;
  }
  void set_logical_size(std::string_view label, double width, double height) override {
    auto* w = find(label);
    const double s = w->monitor ? w->monitor->scale : 1.0;
    // Logical to physical with the fraction cut off: a width of 401 at scale 1.25 is 501.25 and is
    // stored as 501. The log keeps the logical numbers, so it reads the same at every scale.
    w->size = {static_cast<std::uint32_t>(width * s), static_cast<std::uint32_t>(height * s)};
    log.push_back("set_logical_size " + std::string(label) + " " + std::to_string(int(width)) + "x" +
                  std::to_string(int(height)));
  }
  // Only logged: the minimum is not stored, and a later set_size may go below it.
  void set_min_logical_size(std::string_view label, double width, double height) override {
    log.push_back("set_min " + std::string(label) + " " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
  }
  void set_position(std::string_view label, PhysicalPoint position) override {
    note("set_position", label);
    find(label)->position = position;
  }
  void set_logical_position(std::string_view label, double x, double y) override {
    auto* w = find(label);
    const double s = w->monitor ? w->monitor->scale : 1.0;
    w->position = {static_cast<std::int32_t>(x * s), static_cast<std::int32_t>(y * s)};
    // std::to_string writes a double with six decimals, so a test must expect "12.000000,8.000000"
    // and not "12,8".
    log.push_back("set_logical_position " + std::string(label) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  void set_resizable(std::string_view label, bool resizable) override {
    log.push_back(std::string("set_resizable ") + std::string(label) + (resizable ? " true" : " false"));
    find(label)->resizable = resizable;
  }
  void set_always_on_top(std::string_view label, bool on_top) override {
    note("set_always_on_top", label);
    find(label)->on_top = on_top;
  }
  std::optional<MonitorInfo> current_monitor(std::string_view label) const override {
    const auto* w = find(label);
    return w ? w->monitor : std::nullopt;
  }
  std::optional<MonitorInfo> primary_monitor(std::string_view) const override { return primary; }
  bool set_frosted(std::string_view label, bool frosted) override {
    log.push_back(std::string("set_frosted ") + std::string(label) + (frosted ? " true" : " false"));
    // The request is logged either way; frosted_works decides whether the caller is told that it
    // worked.
    return frosted_works;
  }
  bool begin_move(std::string_view label) override {
    note("begin_move", label);
    // The check for an empty held_on keeps "no button held" from matching an empty label.
    return !held_on.empty() && label == held_on;
  }
  void probe_page(std::string_view label, int, std::function<void(bool)> done) override {
    note("probe_page", label);
    // With an answer set, `done` runs before probe_page returns, so the caller must be ready for
    // its callback during the call. The int argument plays no part.
    if (page_answers) done(*page_answers);
    else pending_probe = std::move(done);
  }
};

// Keeps what the desktop was asked to do in public fields, so tests can read it back or set it
// beforehand.
class FakeDesktopHost : public DesktopHost {
 public:
  bool tray = true;
  std::vector<TrayItem> menu;
  std::string tooltip = "norvu";
  std::optional<std::string> menu_error;
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, std::string>> notes;
  bool autostart = false;

  bool has_tray() const override { return tray; }
  std::expected<void, std::string> set_tray_menu(const std::vector<TrayItem>& items) override {
    // On a simulated failure the previous menu stays, so a test can tell a refused update from an
    // empty menu.
    if (menu_error) return std::unexpected(*menu_error);
    menu = items;
    return {};
  }
  std::expected<void, std::string> set_tray_tooltip(const std::string& text) override {
    tooltip = text;
    return {};
  }
  std::expected<void, std::string> open_uri(const std::string& uri) override {
    opened.push_back(uri);
    return {};
  }
  std::expected<void, std::string> notify(const std::string& title, const std::string& body) override {
    notes.emplace_back(title, body);
    return {};
  }
  std::expected<void, std::string> set_autostart(bool enabled) override {
    autostart = enabled;
    return {};
  }
  bool autostart_enabled() const override { return autostart; }
};

struct Emitted {
  std::string target, name;
  Json payload;
};

// The program's services with the fakes, the real built-in configuration and every command.
class DesktopHarness {
 public:
  DesktopHarness()
      : context_(load_context()),
        state_(load_state()),
        desktop_(host),
        services_{context_, state_, events_, runtime_, windows},
        commands_(make_command_table()),
        facilities_(make_facility_table()),
        bridge_(services_, commands_, facilities_) {
    // Set separately because the initializer above fills in only the first five members.
    services_.desktop = &desktop_;
    events_.add_listener([this](const std::string& target, const std::string& name, const Json& payload) {
      emitted.push_back({target, name, payload});
      // Events go into the windows' log as well, so one list shows whether an event came before or
      // after a window operation.
      windows.log.push_back("emit " + name);
    });
  }

  // Calls a command or facility command as `window`'s page would; main commands answer at once.
  CommandResult call(const std::string& window, const std::string& name, Json args = Json::object()) {
    std::optional<CommandResult> answer;
    // The callback writes to a local variable, so this is only for commands that answer before
    // bridge_.call returns. Without an answer the result is the error "test: no answer".
    bridge_.call(window, name, std::move(args), nullptr, [&answer](CommandResult r) { answer = std::move(r); });
    if (!answer) return std::unexpected("test: no answer");
    return *answer;
  }

  // Payloads of one event name, in the order sent and whatever the target.
  std::vector<Json> payloads(std::string_view name) const {
    std::vector<Json> out;
    for (const auto& e : emitted)
      if (e.name == name) out.push_back(e.payload);
    return out;
  }

  AppServices& app() { return services_; }
  Desktop& desktop() { return desktop_; }
  AppContext& context() { return context_; }

  FakeWindows windows;
  FakeDesktopHost host;
  std::vector<Emitted> emitted;

 private:
  static AppContext load_context() {
    auto context = make_app_context(page_assets, builtin_config);
    // Throws because this runs in the constructor's initializer list, where gtest's ASSERT macros
    // can't be used.
    if (!context) throw std::runtime_error(context.error());
    return std::move(*context);
  }
  static ManagedState load_state() {
    auto state = make_managed_state();
    if (!state) throw std::runtime_error(state.error());
    return std::move(*state);
  }

  // Members are built in this order and destroyed in reverse. services_ refers to those above it
  // and to `windows`, and bridge_ uses the services and both tables, so it comes last.
  AppContext context_;
  ManagedState state_;
  EventBus events_;
  Runtime runtime_{1, 1};
  Desktop desktop_;
  AppServices services_;
  CommandTable commands_;
  CommandTable facilities_;
  Bridge bridge_;
};

}  // namespace norvu::testing_desktop
