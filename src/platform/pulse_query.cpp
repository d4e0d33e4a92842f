/*
 * Turns the library's asynchronous requests into blocking calls on the caller's thread. A lookup
 * starts an operation and hands it to wait, which turns the loop through iterate; the callbacks
 * run inside that loop and fill a local of the lookup. One deadline, set on connecting, covers the
 * connection and every later wait on the same Query.
 */
#include "platform/pulse_query.h"

namespace norvu::pulse {

namespace {

std::string text_or_empty(const char* text) { return text ? text : ""; }

template <class Info, class Result>
struct Collect {
  std::optional<Result> result;
  std::function<Result(const Info&)> convert;
};

template <class Info, class Result>
void on_info(pa_context*, const Info* info, int eol, void* data) {
  auto* collect = static_cast<Collect<Info, Result>*>(data);
  // The closing call of a listing has a nonzero eol and no info. An unknown name brings only that
  // call, so the result stays empty even though the wait succeeds.
  if (eol == 0 && info && !collect->result) collect->result = collect->convert(*info);
}

}  // namespace

std::optional<Query> Query::connect(std::chrono::milliseconds deadline) {
  Query query;
  query.deadline_ = std::chrono::steady_clock::now() + deadline;
  query.loop_.reset(pa_mainloop_new());
  if (!query.loop_) return std::nullopt;
  pa_context* context = pa_context_new(pa_mainloop_get_api(query.loop_.get()), "Norvu");
  if (!context) return std::nullopt;
  query.context_.reset(context);
  // The context is already owned here, so each failed return disconnects it before its loop is
  // freed, as members are destroyed in reverse order.
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return std::nullopt;
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) return query;
    if (!PA_CONTEXT_IS_GOOD(state) || !query.iterate()) return std::nullopt;
  }
}

bool Query::iterate() {
  const auto left = deadline_ - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return false;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
  // The timeout is in microseconds and capped at one second, which also keeps it within int: with
  // 2.5 s left, the poll blocks for at most 1 s and the caller's loop comes round again.
  if (pa_mainloop_prepare(loop_.get(), static_cast<int>(std::min<long long>(micros, 1'000'000))) < 0) return false;
  if (pa_mainloop_poll(loop_.get()) < 0) return false;
  return pa_mainloop_dispatch(loop_.get()) >= 0;
}

// Takes over the caller's reference to the operation, which must not be used afterwards. A null
// operation, meaning the request could not be made, counts as failure.
bool Query::wait(pa_operation* op) {
  if (!op) return false;
  bool done = true;
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get())) || !iterate()) {
      // Without the cancel, a late reply could call back into a local of a lookup that has already
      // returned.
      pa_operation_cancel(op);
      done = false;
      break;
    }
  }
  // An operation can also stop running because it was cancelled, for instance when the connection
  // drops.
  if (done && pa_operation_get_state(op) != PA_OPERATION_DONE) done = false;
  pa_operation_unref(op);
  return done;
}

std::optional<ServerDefaults> server_defaults(Query& query) {
  std::optional<ServerDefaults> result;
  auto callback = [](pa_context*, const pa_server_info* info, void* data) {
    if (info)
      *static_cast<std::optional<ServerDefaults>*>(data) =
          ServerDefaults{text_or_empty(info->default_sink_name), text_or_empty(info->default_source_name)};
  };
  if (!query.wait(pa_context_get_server_info(query.context(), callback, &result))) return std::nullopt;
  return result;
}

std::optional<SourceInfo> source_by_name(Query& query, const std::string& name) {
  Collect<pa_source_info, SourceInfo> collect;
  collect.convert = [](const pa_source_info& info) {
    return SourceInfo{text_or_empty(info.name), text_or_empty(info.description), info.sample_spec,
                      info.channel_map, info.monitor_of_sink != PA_INVALID_INDEX};
  };
  // An empty name, as server_defaults gives for a missing default, is answered without asking the
  // server.
  if (name.empty()) return std::nullopt;
  if (!query.wait(pa_context_get_source_info_by_name(query.context(), name.c_str(),
                                                      on_info<pa_source_info, SourceInfo>, &collect)))
    return std::nullopt;
  return collect.result;
}

std::optional<SinkInfo> sink_by_name(Query& query, const std::string& name) {
  Collect<pa_sink_info, SinkInfo> collect;
  collect.convert = [](const pa_sink_info& info) {
    return SinkInfo{text_or_empty(info.name), text_or_empty(info.description), info.sample_spec, info.channel_map,
                    text_or_empty(info.monitor_source_name)};
  };
  if (name.empty()) return std::nullopt;
  if (!query.wait(pa_context_get_sink_info_by_name(query.context(), name.c_str(), on_info<pa_sink_info, SinkInfo>,
                                                    &collect)))
    return std::nullopt;
  return collect.result;
}

std::string last_error(pa_context* context) { return pa_strerror(pa_context_errno(context)); }

}  // namespace norvu::pulse
