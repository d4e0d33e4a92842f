#include "files/file_commands.h"

#include <chrono>

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "bridge/json_text_answer.h"
#include "files/call_head_prefetch.h"
#include "files/call_head_text.h"
#include "files/data_tree.h"
#include "files/file_base64.h"
#include "files/file_paths.h"
#include "files/file_store.h"
#include "platform/file_reveal.h"

namespace norvu {

namespace {

// The data folder is found afresh for every command; nothing about it is cached.
template <class Body>
CommandResult with_data_dir(Body&& body) {
  auto dir = data_directory();
  if (!dir) return std::unexpected(dir.error());
  return body(*dir);
}

// Cached heads in one answer at most, however many are asked for.
constexpr std::size_t kMostCachedHeads = 4096;

// Heads' summaries set apart in an answer (asked for with "summariesApart"): the answer is then its JSON,
// a newline (which no JSON text of ours holds outside a string) and the summaries' texts one after the
// other; a head whose summary went there says where, "summary":[from,length,openItems], in the UTF-16 code
// units the page counts a string in, from the start of those texts.
class SummariesApart {
 public:
  explicit SummariesApart(bool asked) : asked_(asked) {}

  // Appends a checked head's members "head" (and "summary" when set apart) to an entry of `out`.
  void append_head(std::string& out, std::string_view head) {
    auto apart = asked_ ? summary_apart(head) : std::nullopt;
    if (!apart) {
      out.append(R"("head":)").append(head);
      return;
    }
    const std::size_t length = utf16_length(apart->summary);
    out.append(R"("head":)").append(apart->head);
    out.append(R"(,"summary":[)").append(std::to_string(units_)).append(",").append(std::to_string(length));
    out.append(",").append(std::to_string(apart->open_items)).append("]");
    texts_.append(apart->summary);
    units_ += length;
  }

  // The answer of the JSON text `out`.
  Json answer(std::string out) const {
    if (texts_.empty()) return json_text_answer(out);
    out.append("\n").append(texts_);
    return plain_text_answer(out);
  }

 private:
  // Valid UTF-8: a byte that begins a character is one unit, or two for a character past the first plane.
  static std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte & 0xC0) != 0x80) ++units;
      if (byte >= 0xF0) ++units;
    }
    return units;
  }

  bool asked_;
  std::string texts_;
  std::size_t units_ = 0;
};

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void register_file_commands(CommandTable& table) {
  // The calls folder lists one entry per saved call: it is listed off the main thread and its answer is
  // written as JSON text directly, without a value per entry. With "foldersOnly" the answer is the names of
  // the folders alone, all a start needs of the calls folder: at 100,000 calls about two thirds of the text,
  // which the page takes in several times faster than as many entries.
  table.add_pooled("list_dir", [](const Args& args, CallContext& call) -> CommandResult {
    auto path = args.get<std::string>("path");
    if (!path) return std::unexpected(path.error());
    auto folders_only = args.optional<bool>("foldersOnly");
    if (!folders_only) return std::unexpected(folders_only.error());
    CallHeadPrefetch* ahead = call.app ? call.app->state.call_heads.get() : nullptr;
    return with_data_dir([&](const DataFolder& dir) -> CommandResult {
      // The calls folder as the reading ahead listed it, while it is unchanged since.
      auto listed = ahead && *path == "calls" ? ahead->take_listing(dir) : std::nullopt;
      auto entries = listed ? std::expected<std::vector<ListDirEntry>, std::string>(std::move(*listed))
                            : list_dir(dir, *path);
      if (!entries) return std::unexpected(entries.error());
      const bool names = folders_only->value_or(false);
      std::string out = "[";
      for (const auto& entry : *entries) {
        if (names && !entry.is_dir) continue;
        if (out.size() > 1) out += ',';
        if (names) {
          append_json_string(out, entry.name);
          continue;
        }
        out.append(R"({"name":)");
        append_json_string(out, entry.name);
        out.append(entry.is_dir ? R"(,"isDir":true})" : R"(,"isDir":false})");
      }
      out += ']';
      return json_text_answer(out);
    });
  });

  // `most`, when given, bounds the file as it is read: a call file that grew since the page looked at it is
  // refused here, not brought into the page whole.
  table.add_main("read_text", [](const Args& args, CallContext&) -> CommandResult {
    auto path = args.get<std::string>("path");
    if (!path) return std::unexpected(path.error());
    auto most = args.optional<std::uint32_t>("most");
    if (!most) return std::unexpected(most.error());
    return with_data_dir([&](const DataFolder& dir) -> CommandResult {
      auto text = read_text(dir, *path, most->has_value() ? std::uint64_t{**most} : kMaxWholeFileBytes);
      if (!text) return std::unexpected(text.error());
      return *text ? Json(std::move(**text)) : Json(nullptr);
    });
  });

  table.add_main("write_text", [](const Args& args, CallContext&) -> CommandResult {
    auto path = args.get<std::string>("path");
    if (!path) return std::unexpected(path.error());
    auto text = args.get<std::string>("text");
    if (!text) return std::unexpected(text.error());
    return with_data_dir([&](const DataFolder& dir) -> CommandResult {
      if (auto written = write_file_atomically(dir, *path, *text); !written) return std::unexpected(written.error());
      return nullptr;
    });
  });

  table.add_main("write_base64", [](const Args& args, CallContext&) -> CommandResult {
    auto path = args.get<std::string>("path");
    if (!path) return std::unexpected(path.error());
    auto data = args.get<std::string>("data");
    if (!data) return std::unexpected(data.error());
    auto bytes = decode_base64_strict(*data);
    if (!bytes) return std::unexpected("Invalid image data");
    return with_data_dir([&](const DataFolder& dir) -> CommandResult {
      if (auto written = write_file_atomically(dir, *path, *bytes); !written) return std::unexpected(written.error());
      return nullptr;
    });
  });

  // A start with the head cache looks at every call file: side by side on the blocking pool, as the page
  // asks for a large library in several parts at once, and off the main thread, which draws the windows.
  table.add_pooled("file_stats", [](const Args& args, CallContext&) -> CommandResult {
    auto paths = args.get<std::vector<std::string>>("paths");
    if (!paths) return std::unexpected(paths.error());
    return with_data_dir([&](const DataFolder& dir) -> CommandResult {
      DataWalker walker(dir);
      std::string out = "[";
      for (const auto& path : *paths) {
        if (auto parts = data_path_parts(path); !parts) return std::unexpected(parts.error());
        // A file that cannot be looked at (a call folder the user may not enter) answers null, as a missing
        // one does: the other paths still get their answers.
        auto entry = stat_data_path(walker, path);
        if (out.size() > 1) out += ',';
        if (!entry || !*entry) {
          out += "null";
          continue;
        }
        out.append(R"({"modifiedMs":)").append(std::to_string((*entry)->modified_ms));
        out.append(R"(,"size":)").append(std::to_string((*entry)->size));
        out.append(R"(,"changedMs":)").append(std::to_string((*entry)->changed_ms)).append("}");
      }
      out += ']';
      return json_text_answer(out);
    });
  });

  // Many call files' heads in one answer: a start without the head cache reads every call once, and a
  // long call's transcript never crosses the bridge for its row in the list. The page asks for several
  // batches at once; they are read side by side on the blocking pool, off the main thread. Each head comes
  // with the time and size its file had when it was read, which the page keeps it under, so a start without
  // the cache needs no separate look at every file first. A head checked to be JSON goes as the value it
  // holds ("head"), which spares the page parsing it again from a string; any other as its text ("text"),
  // for the page to judge. A file that is missing or cannot be read answers null, as the page skips it
  // either way.
  table.add_pooled("read_call_heads", [](const Args& args, CallContext& call) -> CommandResult {
    auto paths = args.get<std::vector<std::string>>("paths");
    if (!paths) return std::unexpected(paths.error());
    auto apart_asked = args.optional<bool>("summariesApart");
    if (!apart_asked) return std::unexpected(apart_asked.error());
    // "readAhead": false reads every head from its file, none read ahead or taken from the head cache.
    auto read_ahead = args.optional<bool>("readAhead");
    if (!read_ahead) return std::unexpected(read_ahead.error());
    CallHeadPrefetch* ahead = call.app && read_ahead->value_or(true) ? call.app->state.call_heads.get() : nullptr;
    return with_data_dir([&](const DataFolder& dir) -> CommandResult {
      CallHeadCutter cut;
      DataWalker walker(dir);
      SummariesApart apart(apart_asked->value_or(false));
      std::string out = "[";
      for (const auto& path : *paths) {
        if (out.size() > 1) out += ',';
        std::optional<CallHeadPrefetch::Head> head = ahead ? ahead->take(walker, path) : std::nullopt;
        if (!head) head = read_call_head(walker, path, cut);
        if (!head) {
          out += "null";
          continue;
        }
        if (head->head.json) {
          out += '{';
          apart.append_head(out, head->head.text);
        } else {
          const Json text(std::move(head->head.text));
          out.append(R"({"text":)").append(text.dump(-1, ' ', false, Json::error_handler_t::replace));
        }
        out.append(R"(,"size":)").append(std::to_string(head->stamp.size));
        out.append(R"(,"modifiedMs":)").append(std::to_string(head->stamp.modified_ms));
        out.append(R"(,"changedMs":)").append(std::to_string(head->stamp.changed_ms));
        out.append(head->cached ? R"(,"cached":true})" : "}");
      }
      out += ']';
      return apart.answer(std::move(out));
    });
  });

  // The head cache's heads in its order, newest first, up to `most` an answer (each checked against its file
  // as above), for a start that lists them before it has the calls folder's listing: the page then reads
  // from files only what its listing holds besides. Each comes with its call folder's name; an empty answer
  // once none is left, or without a head cache.
  table.add_pooled("read_cached_heads", [](const Args& args, CallContext& call) -> CommandResult {
    auto most = args.get<std::uint32_t>("most");
    if (!most) return std::unexpected(most.error());
    auto apart_asked = args.optional<bool>("summariesApart");
    if (!apart_asked) return std::unexpected(apart_asked.error());
    CallHeadPrefetch* ahead = call.app ? call.app->state.call_heads.get() : nullptr;
    return with_data_dir([&](const DataFolder& dir) -> CommandResult {
      DataWalker walker(dir);
      SummariesApart apart(apart_asked->value_or(false));
      std::string out = "[";
      auto heads = ahead ? ahead->take_cached(walker, std::min<std::size_t>(*most, kMostCachedHeads))
                         : std::vector<CallHeadPrefetch::CachedHead>();
      for (const auto& [path, head] : heads) {
        // "calls/<name>/call.json", as the cache's paths are made.
        constexpr std::string_view kFolder = "calls/", kFile = "/call.json";
        const std::string_view name = std::string_view(path).substr(kFolder.size(), path.size() - kFolder.size() - kFile.size());
        if (out.size() > 1) out += ',';
        out.append(R"({"name":)");
        append_json_string(out, name);
        out += ',';
        apart.append_head(out, head.head.text);
        out.append(R"(,"size":)").append(std::to_string(head.stamp.size));
        out.append(R"(,"modifiedMs":)").append(std::to_string(head.stamp.modified_ms));
        out.append(R"(,"changedMs":)").append(std::to_string(head.stamp.changed_ms)).append("}");
      }
      out += ']';
      return apart.answer(std::move(out));
    });
  });

  table.add_main("move_path", [](const Args& args, CallContext&) -> CommandResult {
    auto from = args.get<std::string>("from");
    if (!from) return std::unexpected(from.error());
    auto to = args.get<std::string>("to");
    if (!to) return std::unexpected(to.error());
    return with_data_dir([&](const DataFolder& dir) -> CommandResult {
      auto moved = move_path(dir, *from, *to);
      if (!moved) return std::unexpected(moved.error());
      return *moved;
    });
  });

  table.add_main("trash_path", [](const Args& args, CallContext&) -> CommandResult {
    auto path = args.get<std::string>("path");
    if (!path) return std::unexpected(path.error());
    return with_data_dir([&](const DataFolder& dir) -> CommandResult {
      if (auto trashed = trash_path(dir, *path, now_seconds()); !trashed) return std::unexpected(trashed.error());
      return nullptr;
    });
  });

  table.add_main("reveal_path", [](const Args& args, CallContext&) -> CommandResult {
    auto path = args.get<std::string>("path");
    if (!path) return std::unexpected(path.error());
    return with_data_dir([&](const DataFolder& dir) -> CommandResult {
      auto resolved = resolve_data_path(dir, *path);
      if (!resolved) return std::unexpected(resolved.error());
      if (auto shown = reveal_in_file_manager(*resolved); !shown) return std::unexpected(shown.error());
      return nullptr;
    });
  });

  table.add_main("clear_repo_screens", [](const Args& args, CallContext&) -> CommandResult {
    auto id = args.get<std::string>("id");
    if (!id) return std::unexpected(id.error());
    return with_data_dir([&](const DataFolder& dir) -> CommandResult {
      if (auto cleared = clear_repo_screens(dir, *id); !cleared) return std::unexpected(cleared.error());
      return nullptr;
    });
  });

  table.add_main("remove_unsaved_copy", [](const Args& args, CallContext&) -> CommandResult {
    auto name = args.get<std::string>("name");
    if (!name) return std::unexpected(name.error());
    return with_data_dir([&](const DataFolder& dir) -> CommandResult {
      if (auto removed = remove_unsaved_copy(dir, *name); !removed) return std::unexpected(removed.error());
      return nullptr;
    });
  });
}

}  // namespace norvu
