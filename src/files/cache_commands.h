#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.h"

namespace norvu {

// The program's cache folder, $XDG_CACHE_HOME/Norvu (~/.cache/Norvu by default), computed afresh on every
// call; "unknown path" when no home can be found. It holds only what can be rebuilt from the data folder.
std::expected<std::filesystem::path, std::string> cache_directory();

// The cache folder once it holds only what was made from the files in place: the data folder and the calls
// folder in it (an account switch parks one calls folder and brings back another). A cache made from other
// files is removed first, so no cache of another data folder or account is ever read.
std::expected<std::filesystem::path, std::string> owned_cache_directory();

// The facility commands over the cache folder: "plugin:cache|read_text" {name}, "plugin:cache|write_text"
// {name, text}, and "plugin:cache|write_piece" {name, text, first, last} for a large file sent in pieces
// (it replaces the file once its last piece has come), and "plugin:cache|cached_heads" (how many heads the
// program took from the head cache as it started, see CallHeadPrefetch). A name is one plain file name ("heads.json"),
// never a path, so nothing outside the cache folder can be reached; the permission tables grant them to
// the main window only.
void register_cache_facility(CommandTable& facilities);

// One cache file's text by its plain name (nothing when it does not exist), for the main page's own
// reads of large cache files, which it fetches rather than receive through the bridge.
std::expected<std::optional<std::string>, std::string> read_cache_file(std::string_view name);

}  // namespace norvu
