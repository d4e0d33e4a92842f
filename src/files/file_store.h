#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvu {

// The file operations behind the page's file commands. Each takes the data folder and paths relative to it
// (see resolve_data_path) and keeps nothing open or cached when it returns (a DataWalker's lookups keep
// the walker's folders open). Errors are the page's texts.

struct ListDirEntry {
  std::string name;  // UTF-8, ill-formed bytes replaced by U+FFFD
  bool is_dir = false;  // a link is never a folder here
};

struct FileStatEntry {
  std::uint64_t modified_ms = 0;  // since 1970, truncated; 0 before that
  std::uint64_t size = 0;
  // The change time, as modified_ms: every change of the file moves it to now, and no program can set it
  // back as it can the modification time, so a cache keyed by it sees an edit whose time was put back.
  std::uint64_t changed_ms = 0;
  bool operator==(const FileStatEntry&) const = default;
};

using DataFolder = std::filesystem::path;
class DataWalker;

// The most a whole-file read takes. No file Norvu keeps comes near it (a ten-hour call's file is a few
// megabytes, the head cache of 100,000 calls a few tens): a larger one, a sparse file of many gigabytes
// included, is refused with "File too large (os error 27)" rather than read whole.
inline constexpr std::uint64_t kMaxWholeFileBytes = 256 * 1024 * 1024;

// Replaces the file in one step: the bytes go to a temporary file beside it, which is flushed to disk
// before it is renamed over the target, so that the target always holds its old or its whole new content,
// also after a crash or a power cut.
std::expected<void, std::string> write_file_atomically(const DataFolder& data_dir, std::string_view data_path,
                                                       std::string_view bytes);

// A large file written in pieces: each piece is added to the end of `data_path` (emptied first for the
// first piece), which `replace_with_file` then renames over the target in one step. The pieces' file is
// scratch; a reader only ever sees the target's old or whole new content.
std::expected<void, std::string> append_to_file(const DataFolder& data_dir, std::string_view data_path,
                                                std::string_view bytes, bool first_piece);

// Renames `from` over `to` after flushing it to disk; false when `from` does not exist.
std::expected<bool, std::string> replace_with_file(const DataFolder& data_dir, std::string_view from,
                                                   std::string_view to);

// The folder's visible entries in name order (bytes); [] when the folder does not exist.
std::expected<std::vector<ListDirEntry>, std::string> list_dir(const DataFolder& data_dir, std::string_view data_path);

// The file's text; nothing when it does not exist. Every whole-file read stops at `most` bytes (at most
// kMaxWholeFileBytes), as the file is when opened and as it grows while read, and answers a failure to find
// the memory as an error, never by throwing.
std::expected<std::optional<std::string>, std::string> read_text(const DataFolder& data_dir,
                                                                 std::string_view data_path,
                                                                 std::uint64_t most = kMaxWholeFileBytes);

// A regular file's time and size; nothing for a missing path, a folder or a link.
std::expected<std::optional<FileStatEntry>, std::string> stat_data_path(const DataFolder& data_dir,
                                                                        std::string_view data_path);

// The same two for many paths one after another: the walker keeps the folders on the way open between them.
std::expected<std::optional<std::string>, std::string> read_text(DataWalker& walker, std::string_view data_path,
                                                                 std::uint64_t most = kMaxWholeFileBytes);
// The text with the time and size its file had when it was opened (so the text is at least that new); a
// file of more than `most` bytes is refused by its size before any of it is read.
struct StampedText {
  std::string text;
  FileStatEntry stamp;
};
std::expected<std::optional<StampedText>, std::string> read_stamped_text(DataWalker& walker,
                                                                         std::string_view data_path,
                                                                         std::uint64_t most = kMaxWholeFileBytes);
// A file's text, refused with "File too large (os error 27)" by its size before any of it is read when it
// holds more than `most` bytes (never more than kMaxWholeFileBytes).
std::expected<std::optional<std::string>, std::string> read_text_within(const DataFolder& data_dir,
                                                                        std::string_view data_path,
                                                                        std::uint64_t most);
std::expected<std::optional<FileStatEntry>, std::string> stat_data_path(DataWalker& walker,
                                                                        std::string_view data_path);

// True when moved, false when `from` does not exist. Never replaces anything at `to`.
std::expected<bool, std::string> move_path(const DataFolder& data_dir, std::string_view from, std::string_view to);

// Moves the item into the data folder's "trash" as "<name>-<seconds>" (a taken name gets a further "-<n>").
std::expected<void, std::string> trash_path(const DataFolder& data_dir, std::string_view data_path,
                                            std::int64_t now_seconds);

// Deletes calls/<id>/repo-*.jpg (files and links, not folders).
std::expected<void, std::string> clear_repo_screens(const DataFolder& data_dir, std::string_view call_id);

// Deletes calls/.unsaved/<name>, the page's own recovery copy of a call, once the call is saved: it is
// scratch, not something the user removed, so it skips the trash. Only a plain "*.json" name there is
// accepted, and a folder is left alone; a missing file is no failure.
std::expected<void, std::string> remove_unsaved_copy(const DataFolder& data_dir, std::string_view name);

}  // namespace norvu
