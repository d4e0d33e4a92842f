/*
 * Reads, writes, lists and stamps files inside one data folder, reaching them by descriptor and
 * name rather than by full path. A write first passes place_to_write or locate, which yields an
 * open folder and a last name, and then opens, renames or removes relative to that folder. Reads
 * and stats go through a DataWalker, and the overloads that take a data folder build one for a
 * single call. Large files need an order: append_to_file with first_piece set, then the later
 * pieces, then replace_with_file, which does the flushing that appending leaves out. Failures
 * travel as text in std::expected, while a missing file is an ordinary empty or false result for
 * reads, stats and replace_with_file.
 */
#include "files/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

#include "files/data_tree.h"
#include "files/file_io.h"
#include "files/file_paths.h"
#include "files/large_pages.h"
#include "text/utf8.h"

namespace norvu {

namespace fs = std::filesystem;

namespace {

// The bare std::unexpected converts to any std::expected with a string error, so functions with
// different result types can all return it directly.
std::unexpected<std::string> system_failure(int error) { return std::unexpected(system_error_text(error)); }

std::unexpected<std::string> refused(std::string_view data_path) {
  return std::unexpected("path not allowed: " + std::string(data_path));
}

// Writes until nothing is left, since one write may take only part of the bytes: with 10 given and
// 4 taken, the next round starts at the fifth. Empty input succeeds without a system call. On
// failure the bytes already written stay in the file, and the caller decides what becomes of them.
std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // A signal arrived before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    // Without this a write that takes nothing would loop forever.
    if (n == 0) return std::unexpected("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Whole milliseconds, the rest cut off: 12 s and 345,678,901 ns give 12,000 + 345 = 12,345. A time
// before 1970 becomes 0, as a negative number would wrap to a huge one in the unsigned result.
std::uint64_t ms_of(const struct timespec& time) {
  if (time.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(time.tv_sec) * 1000 + static_cast<std::uint64_t>(time.tv_nsec) / 1000000;
}

FileStatEntry stamp_of(const struct stat& st) {
  FileStatEntry entry;
  entry.modified_ms = ms_of(st.st_mtim);
  entry.size = static_cast<std::uint64_t>(st.st_size);
  entry.changed_ms = ms_of(st.st_ctim);
  return entry;
}

// Hides dot names such as ".unsaved" and staging files such as "call.norvu-tmp", so a listing
// never shows a write in progress.
bool hidden(std::string_view name) {
  return !name.empty() && (name.front() == '.' || name.ends_with(kTemporarySuffix));
}

// Where a file that is about to be written lives: never the data folder itself, every folder on the way
// made, and a link there refused rather than written through or replaced unseen.
std::expected<DataPlace, std::string> place_to_write(const DataFolder& data_dir, std::string_view data_path) {
  // The path is split and checked before locate runs, because locate is told to make missing
  // folders and a refused path should leave none behind.
  auto parts = data_path_parts(data_path);
  if (!parts) return std::unexpected(parts.error());
  // A file cannot replace the data folder, and its temporary file would land outside it.
  if (parts->empty()) return refused(data_path);
  auto place = locate(data_dir, data_path, true);
  if (!place) return std::unexpected(place.error());
  if (is_link_at(place->folder.get(), place->name)) return refused(data_path);
  return place;
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const DataFolder& data_dir, std::string_view data_path,
                                                       std::string_view bytes) {
  auto place = place_to_write(data_dir, data_path);
  if (!place) return std::unexpected(place.error());
  const int folder = place->folder.get();

  // The staging file lies in the target's own folder ("call.json" is staged as "call.norvu-tmp"),
  // which keeps the later rename within one folder. O_TRUNC drops what an interrupted write may
  // have left under that name.
  const std::string temporary = temporary_path_for(place->name).native();
  // O_NOFOLLOW: a link planted under the temporary name must not send the bytes anywhere else;
  // O_NONBLOCK: a FIFO planted there must not hold the program up.
  UniqueFd file = open_at(folder, temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (!file) return system_failure(errno);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return system_failure(errno);
  // Checked on the open descriptor, so the answer is about the very file that will be written. The
  // returns up to here remove nothing, since what stands under the name may not be this function's
  // own.
  if (!S_ISREG(st.st_mode)) return std::unexpected("not a regular file: " + std::string(data_path));
  // From here on a failure takes the temporary file away again, so that a full disk does not stay full.
  const auto give_up = [&](std::unexpected<std::string> failure) {
    file.reset();
    ::unlinkat(folder, temporary.c_str(), 0);
    return failure;
  };
  // Each failure text is built from errno as the argument, before give_up closes and unlinks,
  // which could change errno.
  if (auto written = write_all(file.get(), bytes); !written) return give_up(std::unexpected(written.error()));
  // Flushed before the rename: otherwise a crash could leave the new name on disk without its
  // content.
  if (::fsync(file.get()) != 0) return give_up(system_failure(errno));
  // Some file systems report a failed write only at close, so its result counts before the target
  // is replaced.
  if (const int error = file.close(); error != 0) return give_up(system_failure(error));
  if (::renameat(folder, temporary.c_str(), folder, place->name.c_str()) != 0) return give_up(system_failure(errno));
  // Makes the rename itself durable. The target already holds the new content here and the
  // temporary name is gone, so a failure is reported without give_up.
  if (const int error = sync_folder_at(folder); error != 0) return system_failure(error);
  return {};
}

std::expected<void, std::string> append_to_file(const DataFolder& data_dir, std::string_view data_path,
                                                std::string_view bytes, bool first_piece) {
  auto place = place_to_write(data_dir, data_path);
  if (!place) return std::unexpected(place.error());
  const int folder = place->folder.get();
  // A later piece goes only to a file a first piece started.
  const int mode = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | (first_piece ? O_CREAT | O_TRUNC : 0);
  UniqueFd file = open_at(folder, place->name, mode, 0666);
  if (!file)
    return errno == ENOENT ? std::unexpected("no first piece: " + std::string(data_path)) : system_failure(errno);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return system_failure(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected("not a regular file: " + std::string(data_path));
  // Nothing is rolled back: a failed piece may leave some of its bytes at the end, and a new first
  // piece empties the file again.
  if (auto written = write_all(file.get(), bytes); !written) return std::unexpected(written.error());
  if (const int error = file.close(); error != 0) return system_failure(error);
  return {};
}

std::expected<bool, std::string> replace_with_file(const DataFolder& data_dir, std::string_view from,
                                                   std::string_view to) {
  auto from_place = locate(data_dir, from, false);
  if (!from_place) return std::unexpected(from_place.error());
  auto to_place = locate(data_dir, to, true);
  if (!to_place) return std::unexpected(to_place.error());
  // Tested only after both paths were located, so a bad `to` is an error even when `from` has no
  // folder.
  if (!from_place->folder) return false;
  const int folder = from_place->folder.get();
  if (is_link_at(folder, from_place->name) || is_link_at(to_place->folder.get(), to_place->name)) return refused(to);
  UniqueFd file = open_at(folder, from_place->name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
  if (!file) return errno == ENOENT ? std::expected<bool, std::string>(false) : system_failure(errno);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return system_failure(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected("not a regular file: " + std::string(from));
  // A flush covers the file's data whichever descriptor wrote it, so this read-only one also
  // flushes the pieces append_to_file wrote and closed.
  if (::fsync(file.get()) != 0) return system_failure(errno);
  file.reset();
  // Both names must lie on one file system, as a rename cannot cross to another and fails instead.
  if (::renameat(folder, from_place->name.c_str(), to_place->folder.get(), to_place->name.c_str()) != 0)
    return system_failure(errno);
  if (const int error = sync_folder_at(to_place->folder.get()); error != 0) return system_failure(error);
  return true;
}

std::expected<std::vector<ListDirEntry>, std::string> list_dir(const DataFolder& data_dir, std::string_view data_path) {
  auto listing = open_listing(data_dir, data_path);
  if (!listing) return std::unexpected(listing.error());
  std::vector<ListDirEntry> entries;
  if (!*listing) return entries;
  DIR* dir = (*listing)->get();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    std::string name = utf8_lossy(raw);
    if (hidden(name)) continue;
    bool is_dir = entry->d_type == DT_DIR;
    // Some file systems leave the type out of the entry, so it is asked for separately, by the raw
    // name: the converted one may differ from what is on disk. An entry that cannot be examined,
    // such as one just deleted, is skipped.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      is_dir = S_ISDIR(st.st_mode);
    }
    entries.push_back({std::move(name), is_dir});
  }
  // In name order rather than the file system's: the page reads the calls folder from its end, where the
  // newest calls' ids (which begin with their date) sort.
  std::ranges::sort(entries, {}, &ListDirEntry::name);
  return entries;
}

std::expected<std::optional<std::string>, std::string> read_text(const DataFolder& data_dir,
                                                                 std::string_view data_path, std::uint64_t most) {
  DataWalker walker(data_dir);
  return read_text(walker, data_path, most);
}

// Shares all checks and bounds with read_stamped_text and drops the stamp. An empty file gives an
// empty string, a missing one gives no string.
std::expected<std::optional<std::string>, std::string> read_text(DataWalker& walker, std::string_view data_path,
                                                                 std::uint64_t most) {
  auto read = read_stamped_text(walker, data_path, most);
  if (!read) return std::unexpected(read.error());
  if (!*read) return std::optional<std::string>{};
  return std::optional<std::string>(std::move((*read)->text));
}

std::expected<std::optional<std::string>, std::string> read_text_within(const DataFolder& data_dir,
                                                                        std::string_view data_path,
                                                                        std::uint64_t most) {
  DataWalker walker(data_dir);
  auto read = read_stamped_text(walker, data_path, most);
  if (!read) return std::unexpected(read.error());
  if (!*read) return std::optional<std::string>{};
  return std::optional<std::string>(std::move((*read)->text));
}

std::expected<std::optional<StampedText>, std::string> read_stamped_text(DataWalker& walker,
                                                                         std::string_view data_path,
                                                                         std::uint64_t most) {
  using Text = std::optional<StampedText>;
  // A caller can lower the bound but not raise it above kMaxWholeFileBytes.
  most = std::min(most, kMaxWholeFileBytes);
  auto place = walker.locate(data_path);
  if (!place) return std::unexpected(place.error());
  // A negative folder means a folder on the way does not exist, which counts as a missing file.
  if (place->folder < 0) return Text{};
  if (place->is_root) return system_failure(EISDIR);
  // Without blocking: opening a FIFO for reading would wait for a writer, and so would every command after.
  UniqueFd file = open_at(place->folder, place->name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (!file) {
    const int error = errno;
    // ENOTDIR: a file stands where a parent folder should be, so the path does not exist.
    if (error == ENOENT || error == ENOTDIR) return Text{};
    // O_NOFOLLOW makes opening a link fail with ELOOP, so a link is refused rather than reported
    // as missing.
    if (error == ELOOP) return refused(data_path);
    return system_failure(error);
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return system_failure(errno);
  // A folder can be opened for reading, so it is caught here and not by the open.
  if (S_ISDIR(st.st_mode)) return system_failure(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected("not a regular file: " + std::string(data_path));
  if (static_cast<std::uint64_t>(st.st_size) > most) return system_failure(EFBIG);
  std::string text;
  try {
    // Sized once: a long call's file grown piece by piece would be moved (and its pages mapped afresh)
    // several times over.
    if (st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
    prefer_large_pages(text.data(), text.capacity());
    char buffer[65536];
    // Reads to the end of the file rather than to st_size, so a file that shrank gives a shorter
    // text and one that grew is read on, up to the bound.
    for (;;) {
      const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return system_failure(errno);
      }
      if (n == 0) break;
      // A file that grows while it is read stops at the same bound.
      if (text.size() + static_cast<std::size_t>(n) > most) return system_failure(EFBIG);
      text.append(buffer, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    return system_failure(ENOMEM);
  } catch (const std::length_error&) {
    return system_failure(ENOMEM);
  }
  // Checked on the whole text, because a character may be split between two reads of the buffer.
  if (!is_valid_utf8(text)) return std::unexpected("stream did not contain valid UTF-8");
  return Text(StampedText{std::move(text), stamp_of(st)});
}

std::expected<std::optional<FileStatEntry>, std::string> stat_data_path(const DataFolder& data_dir,
                                                                        std::string_view data_path) {
  DataWalker walker(data_dir);
  return stat_data_path(walker, data_path);
}

std::expected<std::optional<FileStatEntry>, std::string> stat_data_path(DataWalker& walker,
                                                                        std::string_view data_path) {
  using Entry = std::optional<FileStatEntry>;
  auto place = walker.locate(data_path);
  if (!place) return std::unexpected(place.error());
  // The data folder itself has no stamp here, whereas read_stamped_text answers it with an error.
  if (place->folder < 0 || place->is_root) return Entry{};
  struct stat st {};
  // The link itself is examined, not its target, so it fails the regular-file test below and gives
  // nothing.
  if (::fstatat(place->folder, place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Entry{};
    return system_failure(errno);
  }
  if (!S_ISREG(st.st_mode)) return Entry{};
  return Entry(stamp_of(st));
}

}  // namespace norvu
