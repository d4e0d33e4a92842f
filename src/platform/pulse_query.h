#pragma once
// Internal to the PulseAudio layer: includes the library's headers.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace norvu::pulse {

struct MainloopFree {
  void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextUnref {
  void operator()(pa_context* c) const {
    pa_context_disconnect(c);
    pa_context_unref(c);
  }
};

// A short blocking connection to the sound server for a few queries, driven on the caller's thread with a
// deadline so that a hung server cannot hold the caller forever.
class Query {
 public:
  static std::optional<Query> connect(std::chrono::milliseconds deadline = std::chrono::seconds(5));

  pa_context* context() const { return context_.get(); }
  // Runs the loop until `op` completes (true) or the deadline passes or the connection fails (false).
  bool wait(pa_operation* op);

 private:
  Query() = default;
  bool iterate();
  std::unique_ptr<pa_mainloop, MainloopFree> loop_;
  std::unique_ptr<pa_context, ContextUnref> context_;
  std::chrono::steady_clock::time_point deadline_;
};

struct ServerDefaults {
  std::string sink;
  std::string source;
};

struct SourceInfo {
  std::string name;
  std::string description;
  pa_sample_spec spec{};
  pa_channel_map map{};
  bool is_monitor = false;
};

struct SinkInfo {
  std::string name;
  std::string description;
  pa_sample_spec spec{};
  pa_channel_map map{};
  std::string monitor_source;
};

std::optional<ServerDefaults> server_defaults(Query& query);
std::optional<SourceInfo> source_by_name(Query& query, const std::string& name);
std::optional<SinkInfo> sink_by_name(Query& query, const std::string& name);

// The library's text for the context's last error.
std::string last_error(pa_context* context);

}  // namespace norvu::pulse
