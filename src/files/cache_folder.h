#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace norvu {

// The program's cache folder, $XDG_CACHE_HOME/Norvu (~/.cache/Norvu by default), computed afresh on every
// call; "unknown path" when no home can be found. It holds only what can be rebuilt from the data folder.
std::expected<std::filesystem::path, std::string> cache_directory();

// The names of the files the page keeps in the cache folder ("call-heads.json", "search-calls.json",
// "search-<n>-calls.json", "search-<n>-<xx>.json"): the only files the cache commands read or write.
bool is_cache_file_name(std::string_view name);

// Names only an earlier version wrote ("quick-find-words.json", "search-terms-<xx>.json"), and the scratch
// files of a write cut short: nothing reads them, and they may hold words of calls deleted since.
bool is_former_cache_file_name(std::string_view name);

// The cache folder, once it is safe to keep a cache there and it holds only what was made from the files in
// place (the data folder and the calls folder in it: an account switch parks one calls folder and brings
// back another). A cache made from other files is removed first, file by file by the names above, so no
// cache of another data folder or account is ever read and nothing else is ever removed. An error, and no
// kept cache, when the cache folder is the data folder, holds it, lies inside it, or reaches it through a
// link: its clearing would reach the user's files.
std::expected<std::filesystem::path, std::string> owned_cache_directory();

// The same at the program's start, when no cache file is being written: the files an earlier version wrote
// and the scratch of writes cut short go as well.
std::expected<std::filesystem::path, std::string> cache_directory_at_start();

}  // namespace norvu
