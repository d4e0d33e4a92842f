#include "lib.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>
#include <vector>

#include "app_services.h"
#include "bridge/bridge.h"
#include "command_table.h"
#include "desktop/desktop.h"
#include "desktop/facility_commands.h"
#include "desktop/launch.h"
#include "desktop/tray_commands.h"
#include "desktop/tray_menu.h"
#include "files/cache_commands.h"
#include "files/cache_folder.h"
#include "files/call_head_prefetch.h"
#include "files/file_paths.h"
#include "interview_clickthrough/click_through_poller.h"
#include "interview_runner/sandbox_cleanup.h"
#include "interview_shortcuts/global_shortcut_handler.h"
#include "micwatch/mic_watcher.h"
#include "platform/desktop_entries.h"
#include "platform/gtk_app.h"
#include "platform/main_loop.h"
#include "platform/user_environment.h"
#include "platform/web_garbage_collection.h"
#include "platform/web_process_preload.h"
#ifdef NORVU_TEST_HOOKS
#include "testing/control_channel.h"
#endif

namespace norvu {

namespace {

constexpr int kStartupFailure = 101;

int fail(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  return kStartupFailure;
}

struct ContextJob {
  std::optional<std::expected<AppContext, std::string>> result;
};

void* context_thread_main(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  job->result = make_app_context(page_assets, builtin_config);
  return nullptr;
}

// The configuration is built on its own thread with an 8 MiB stack, which start-up joins at once.
std::expected<AppContext, std::string> build_context_on_large_stack() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  ContextJob job;
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected("unable to create thread with 8MiB stack: " + std::string(std::strerror(rc)));
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result) return std::unexpected("building the application context failed");
  return std::move(**job.result);
}

// Everything the running program holds; lives on run_app's stack until the process ends.
struct Program {
  AppContext context;
  ManagedState state;
  EventBus events;
  Runtime runtime;
  GtkApp gtk;
  Desktop desktop;
  AppServices services;
  CommandTable commands;
  CommandTable facilities;
  Bridge bridge;
  LaunchArgs launch;
  std::unique_ptr<HotKeyFacility> hotkeys;
  // The threads that use the windows and the state above; stopped and joined before any of it goes.
  std::vector<std::jthread> workers;
  std::atomic<int> workers_running = 0;
#ifdef NORVU_TEST_HOOKS
  std::unique_ptr<ControlChannel> control;
#endif

  Program(AppContext ctx, ManagedState st, LaunchArgs args)
      : context(std::move(ctx)),
        state(std::move(st)),
        gtk(context, events, entry_facts(context)),
        desktop(gtk.desktop()),
        services{context, state, events, runtime, gtk.windows()},
        commands(make_command_table()),
        facilities(make_facility_table()),
        bridge(services, commands, facilities),
        launch(std::move(args)) {
    services.desktop = &desktop;
  }

  // Throws std::system_error when no thread can be made; nothing is counted then.
  void start_worker(std::function<void(std::stop_token)> body) {
    ++workers_running;
    try {
      workers.emplace_back([this, body = std::move(body)](std::stop_token stop) {
        body(std::move(stop));
        --workers_running;
      });
    } catch (...) {
      --workers_running;
      throw;
    }
  }

  // A worker may be waiting for an answer from the main thread, so the main context keeps turning
  // until every worker has ended.
  void stop_workers() {
    for (auto& worker : workers) worker.request_stop();
    while (workers_running.load() > 0)
      if (!main_loop_turn()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    workers.clear();
  }

  static EntryFacts entry_facts(const AppContext& context) {
    return {context.identity.identifier, context.identity.product_name, "norvu", own_executable().value_or("norvu")};
  }
};

std::expected<void, std::string> spawn_detached(std::function<void()> body, const char* failure) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(failure) + ": " + e.what());
  }
  return {};
}

// Runs once when the event loop is ready.
std::expected<void, std::string> setup_app(Program& p) {
  if (auto r = spawn_detached([] { remove_stale_test_sandboxes(); }, "failed to spawn thread"); !r) return r;
  // The scheme handler entry and icon are a convenience of the desktop: writing them may fail quietly.
  const DesktopDirs dirs = DesktopDirs::from_environment();
  const EntryFacts& facts = p.gtk.facts();
  (void)ensure_scheme_handler(dirs, facts, p.context.icon_png.value_or(""));
  const std::string icon = installed_icon(dirs, facts).value_or(facts.id).string();
  if (auto r = p.gtk.create_tray(icon, tray_menu_items(initial_tray_menu(p.context.identity.version)),
                                          [&p](const std::string& id) { handle_tray_menu_event(p.services, id); });
      !r)
    return r;
  // A hot key that another program holds is skipped; the others still work.
  if (p.services.hotkeys)
    for (const auto& shortcut : kDefaultShortcuts) (void)p.services.hotkeys->register_hotkey(shortcut.key);
  try {
    p.start_worker([&p](std::stop_token stop) { click_through_poller(p.services, std::move(stop)); });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("failed to spawn thread: ") + e.what());
  }
  try {
    p.start_worker([&p](std::stop_token stop) {
      pthread_setname_np(pthread_self(), "norvu-micwatch");
      mic_watcher_loop(p.services, std::move(stop));
    });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("mic watcher thread: ") + e.what());
  }
  return {};
}

// The first start, once the windows exist.
void on_first_start(Program* p) {
  if (auto hotkeys = open_global_hotkeys([p](const HotKey& key, HotKeyState state) {
        handle_global_shortcut(p->services, key, state);
      })) {
    p->hotkeys = std::move(*hotkeys);
    p->services.hotkeys = p->hotkeys.get();
  }
#ifdef NORVU_TEST_HOOKS
  if (const char* path = std::getenv("NORVU_TEST_CONTROL"); path && *path) {
    auto control = ControlChannel::start(
        path, p->bridge, p->events,
        [p](const std::string& window, const std::string& expression, ControlChannel::EvalDone done) {
          p->gtk.evaluate(window, expression, std::move(done));
        });
    if (control) p->control = std::move(*control);
    else std::fprintf(stderr, "%s\n", control.error().c_str());
  }
#endif
  // With no head cache (or only one made from other files), the calls' heads are read while the page loads.
  if (auto data = data_directory(); data) {
    if (auto cache = cache_directory_at_start(); cache) {
      p->state.call_heads->start(*data, *cache / kHeadCacheName);
    } else {
      std::fprintf(stderr, "norvu: no cache is kept: %s\n", cache.error().c_str());
      p->state.call_heads->start(*data, CallHeadPrefetch::CacheReader());
    }
  }
  if (auto r = setup_app(*p); !r) {
    std::fprintf(stderr, "Failed to setup app: %s\n", r.error().c_str());
    p->services.windows.request_exit(kStartupFailure);
    return;
  }
  emit_launch_deep_links(p->services, launch_deep_links(p->services, p->launch.args));
}

}  // namespace

int run_app(int argc, char** argv) {
  // Before the program sets anything of its own: what the programs it starts for the user are given.
  UserEnvironment::at_start();
  prefer_x11_display();
  choose_web_acceleration();
  choose_web_garbage_collection();
  WebProcessPreload preload;
  LaunchArgs launch = read_launch_args(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));

  auto state = make_managed_state();
  if (!state) return fail("http client: " + state.error());
  auto context = build_context_on_large_stack();
  if (!context) return fail(context.error());

  if (auto display = open_display(); !display) return fail("error while running Norvu: " + display.error());

  Program program(std::move(*context), std::move(*state), std::move(launch));
  Program* p = &program;
  program.gtk.on_page_started([p](const std::string& label) { page_reloaded(p->services, label); });
  program.gtk.on_visibility_changed([p](const std::string&) { p->state.click_through->changes.changed(); });
  program.gtk.on_notification_clicked([p](const std::string& window, const std::optional<std::string>& tag) {
    notification_clicked(p->services, window, tag);
  });
  return program.gtk.run(
      argc, argv, program.bridge, !program.launch.background,
      {.web_process_next = [&preload, p] { preload.add_gl_driver_libraries(p->state.web_large_pages->library()); },
       .pages_started = [&preload] { preload.end(); },
       .first = [p] { on_first_start(p); },
       .second = [p](const std::vector<std::string>& args) { on_second_instance(p->services, args); },
       .ended = [p] { p->stop_workers(); }});
}

}  // namespace norvu
