#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace norvu {

// The user's home folder: $HOME when it is absolute, else the account's home; "unknown path" when neither is.
std::expected<std::filesystem::path, std::string> home_directory();

// The data folder, $XDG_DATA_HOME/Norvu (~/.local/share/Norvu by default), computed afresh on every call
// so that nothing about it is cached; "unknown path" when no home can be found.
std::expected<std::filesystem::path, std::string> data_directory();

// Turns a data path ("calls/<id>/call.json", "/" or "\" between components) into a path under `data_dir`.
// Refuses roots, drive letters, ".." and NUL bytes, and any path that passes a link, with
// "path not allowed: <path>". The empty path names the data folder itself (returned as is). Only for
// showing a path: the file commands reach their files through descriptors (data_tree.h).
std::expected<std::filesystem::path, std::string> resolve_data_path(const std::filesystem::path& data_dir,
                                                                    std::string_view data_path);

// Where a write stages its bytes: the extension replaced by "norvu-tmp" (".norvu-tmp" added without one).
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

inline constexpr std::string_view kTemporarySuffix = ".norvu-tmp";

// The C library's description of `error` followed by " (os error <error>)".
std::string system_error_text(int error);
std::string system_error_text(const std::error_code& error);

}  // namespace norvu
