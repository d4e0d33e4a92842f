/*
 * Finds who records from real microphones by joining two server listings: the sources, to learn
 * which are monitors, and the recording streams, to learn which source each reads. Both share one
 * connection and its deadline, and if either fails the result is empty, not partial.
 */
#include "platform/pulse_mic_users.h"

#include <set>

#include "platform/pulse_query.h"

namespace norvu {

namespace {

struct Scan {
  std::set<std::uint32_t> monitors;
  struct Output {
    std::uint32_t source;
    bool corked;
    std::string binary;
  };
  std::vector<Output> outputs;
};

}  // namespace

std::vector<ConsentEntry> scan_microphone_users() {
  auto query = pulse::Query::connect();
  if (!query) return {};
  Scan scan;
  auto on_source = [](pa_context*, const pa_source_info* info, int eol, void* data) {
    if (eol == 0 && info && info->monitor_of_sink != PA_INVALID_INDEX)
      static_cast<Scan*>(data)->monitors.insert(info->index);
  };
  auto on_output = [](pa_context*, const pa_source_output_info* info, int eol, void* data) {
    if (eol != 0 || !info) return;
    const char* binary = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY) : nullptr;
    // Copied at once, since the info lives only as long as the callback; a stream without the
    // property gets an empty name.
    static_cast<Scan*>(data)->outputs.push_back({info->source, info->corked != 0, binary ? binary : ""});
  };
  if (!query->wait(pa_context_get_source_info_list(query->context(), on_source, &scan))) return {};
  if (!query->wait(pa_context_get_source_output_info_list(query->context(), on_output, &scan))) return {};

  std::vector<ConsentEntry> entries;
  // With monitors {1}, streams on sources 0 and 1 give one entry, for source 0.
  for (const auto& output : scan.outputs) {
    if (scan.monitors.contains(output.source)) continue;
    entries.push_back(ConsentEntry{output.binary, false, !output.corked});
  }
  return entries;
}

}  // namespace norvu
