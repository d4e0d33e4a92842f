#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.h"

namespace norvu {

// The facility commands over the cache folder: "plugin:cache|read_text" {name}, "plugin:cache|write_text"
// {name, text}, and "plugin:cache|write_piece" {name, text, first, last} for a large file sent in pieces
// (it replaces the file once its last piece has come), and "plugin:cache|cached_heads" (how many heads the
// program took from the head cache as it started, see CallHeadPrefetch). A name is one of the names the
// page keeps its cache files under (`is_cache_file_name`), never a path, so nothing outside the cache folder
// can be reached and nothing is written that the cache's clearing would not remove; the permission tables
// grant them to the main window only.
void register_cache_facility(CommandTable& facilities);

// One cache file's text by its plain name (nothing when it does not exist), for the main page's own
// reads of large cache files, which it fetches rather than receive through the bridge. With the library's
// `calls`, a file larger than any cache of that library can be is refused by its size before it is read.
// It reads the file: never on the main thread.
std::expected<std::optional<std::string>, std::string> read_cache_file(std::string_view name,
                                                                       std::optional<std::size_t> calls);

}  // namespace norvu
