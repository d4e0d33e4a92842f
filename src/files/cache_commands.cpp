#include "files/cache_commands.h"

#include <string_view>

#include "app_services.h"
#include "files/cache_folder.h"
#include "files/call_head_prefetch.h"
#include "files/file_paths.h"
#include "files/file_store.h"
#include "files/head_cache_heads.h"

namespace norvu {

namespace fs = std::filesystem;

namespace {

// A file written in pieces grows under this suffix until its last piece.
constexpr std::string_view kPiecesSuffix = ".norvu-part";

template <class Body>
CommandResult with_cache_file(const Args& args, Body&& body) {
  auto name = args.get<std::string>("name");
  if (!name) return std::unexpected(name.error());
  if (!is_cache_file_name(*name)) return std::unexpected("path not allowed: " + *name);
  auto dir = owned_cache_directory();
  if (!dir) return std::unexpected(dir.error());
  return body(*dir, *name);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read_cache_file(std::string_view name,
                                                                       std::optional<std::size_t> calls) {
  if (!is_cache_file_name(name)) return std::unexpected("path not allowed: " + std::string(name));
  auto dir = owned_cache_directory();
  if (!dir) return std::unexpected(dir.error());
  return read_text_within(*dir, name, calls ? cache_stored_bound(*calls) : kMaxWholeFileBytes);
}

void register_cache_facility(CommandTable& facilities) {
  // On the pool: no cache file is read on the main thread, where a large one would hold up every window.
  facilities.add_pooled("plugin:cache|read_text", [](const Args& args, CallContext&) -> CommandResult {
    return with_cache_file(args, [](const fs::path& dir, const std::string& name) -> CommandResult {
      auto text = read_text(dir, name);
      if (!text) return std::unexpected(text.error());
      return *text ? Json(std::move(**text)) : Json(nullptr);
    });
  });
  facilities.add_main("plugin:cache|write_text", [](const Args& args, CallContext&) -> CommandResult {
    auto text = args.get<std::string>("text");
    if (!text) return std::unexpected(text.error());
    return with_cache_file(args, [&](const fs::path& dir, const std::string& name) -> CommandResult {
      if (auto written = write_file_atomically(dir, name, *text); !written) return std::unexpected(written.error());
      return nullptr;
    });
  });
  // How many heads the program took from the head cache as it started, for the page to read through
  // read_cached_heads and read_call_heads (each marked "cached") rather than fetch the cache itself; null
  // when it found none it could read. The page asks once it has read every listed call, and the program lets
  // go of the cached heads not taken then. Waits, on the pool, until the cache is read.
  facilities.add_pooled("plugin:cache|cached_heads", [](const Args&, CallContext& call) -> CommandResult {
    CallHeadPrefetch* ahead = call.app ? call.app->state.call_heads.get() : nullptr;
    const auto count = ahead ? ahead->cached_heads() : std::nullopt;
    return count ? Json(*count) : Json(nullptr);
  });
  // A large file in pieces, so that no single message carries all of it: the page's side of a message is
  // built in one go, and a cache file of many megabytes would hold the page up while it is.
  facilities.add_main("plugin:cache|write_piece", [](const Args& args, CallContext&) -> CommandResult {
    auto text = args.get<std::string>("text");
    if (!text) return std::unexpected(text.error());
    auto first = args.get<bool>("first");
    if (!first) return std::unexpected(first.error());
    auto last = args.get<bool>("last");
    if (!last) return std::unexpected(last.error());
    return with_cache_file(args, [&](const fs::path& dir, const std::string& name) -> CommandResult {
      const std::string pieces = name + std::string(kPiecesSuffix);
      if (auto added = append_to_file(dir, pieces, *text, *first); !added) return std::unexpected(added.error());
      if (!*last) return nullptr;
      auto replaced = replace_with_file(dir, pieces, name);
      if (!replaced) return std::unexpected(replaced.error());
      if (!*replaced) return std::unexpected("no first piece: " + name);
      return nullptr;
    });
  });
}

}  // namespace norvu
