/*
 * Unpacks an update archive into a new folder beside the installed tree, checks that the needed
 * files are there, and puts it in the installed tree's place. replace_install_tree drives the
 * other two public functions in that order, then exchanges the folders in one rename, or in two
 * where the file system has no exchange. The installed tree is not touched before that step, so a
 * bad package costs only the staging folder. Errors travel back as text in std::expected.
 */
#include "install_tree.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "updater/install_launch.h"

namespace norvu {

namespace fs = std::filesystem;

namespace {

// These deleters let every early return in extract_package free both libarchive handles.
struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Takes the code as an argument because errno may change before the message is built. Code 2 gives
// "No such file or directory (os error 2)".
std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

std::string archive_failure(archive* a) {
  const char* text = archive_error_string(a);
  return "the update package is not a readable archive: " + std::string(text ? text : "unknown error");
}

// The entry's path inside the tree, or an error for a path that could leave it.
std::expected<fs::path, std::string> inner_path(const char* name) {
  if (!name) return std::unexpected(std::string("the update package holds an entry without a name"));
  // Works on the text alone, without looking at the disk: `a/../b` becomes `b` and passes, while
  // `a/../../b` becomes `../b` and is refused below.
  fs::path path = fs::path(name).lexically_normal();
  if (path.is_absolute()) return std::unexpected("the update package holds an absolute path: " + std::string(name));
  for (const auto& part : path)
    if (part == "..") return std::unexpected("the update package holds a path outside its tree: " + std::string(name));
  return path;
}

// Each block is written at the offset it was read with, so holes in sparse files survive.
// libarchive's codes fall with severity: anything below ARCHIVE_WARN is a failure, while a mere
// warning lets the copy go on.
std::expected<void, std::string> copy_data(archive* in, archive* out) {
  const void* block;
  size_t size;
  la_int64_t offset;
  for (;;) {
    const int rc = archive_read_data_block(in, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) return {};
    if (rc < ARCHIVE_WARN) return std::unexpected(archive_failure(in));
    if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN)
      return std::unexpected("writing the update failed: " + std::string(archive_error_string(out)));
  }
}

// lstat does not follow links, so a symbolic link to a program does not count; nor does a missing
// file.
bool is_executable_file(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

}  // namespace

// Each entry is checked for path, count, type and size before anything of it is written. `into`
// must exist. After an error the entries already written stay there, and the caller has to remove
// them.
std::expected<void, std::string> extract_package(const fs::path& package, const fs::path& into, ExtractLimits limits) {
  std::unique_ptr<archive, ReadFree> in(archive_read_new());
  std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
  if (!in || !out) return std::unexpected(std::string("out of memory"));
  archive_read_support_filter_all(in.get());
  archive_read_support_format_tar(in.get());
  // inner_path sees only names, not what is on disk. SECURE_SYMLINKS covers the rest: if an entry
  // `a` is a link to another folder, a later `a/b` is refused instead of being written through it.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  if (archive_read_open_filename(in.get(), package.c_str(), 1 << 16) != ARCHIVE_OK)
    return std::unexpected(archive_failure(in.get()));

  // Symbolic links are refused along every path written, so the prefix itself must have none.
  std::error_code ec;
  const fs::path base = fs::canonical(into, ec);
  if (ec) return std::unexpected(into.string() + ": " + ec.message());
  std::uint64_t total = 0;
  std::size_t entries = 0;
  archive_entry* entry;
  for (;;) {
    const int rc = archive_read_next_header(in.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return std::unexpected(archive_failure(in.get()));
    auto path = inner_path(archive_entry_pathname(entry));
    if (!path) return std::unexpected(path.error());
    // An archive made from `.` starts with `./`, which normalizes to `.`. It is skipped before the
    // count, and its mode is not applied to `into`.
    if (*path == "." || path->empty()) continue;  // the tree's own folder
    // Counted before comparing: with a limit of 3 the third entry passes and the fourth is
    // refused.
    if (++entries > limits.max_entries) return std::unexpected(std::string("the update package holds too many files"));
    const auto type = archive_entry_filetype(entry);
    // Hard links are asked about separately, since such an entry can carry a regular file's type
    // while naming a second path that inner_path never saw.
    if (archive_entry_hardlink(entry) || (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK))
      return std::unexpected("the update package holds an entry that is not a file, folder or link: " + path->string());
    // Adds the size the header declares, so the limit stops an entry before its data is written. A
    // negative size counts as 0 and cannot lower the total.
    total += static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    if (total > limits.max_total_bytes) return std::unexpected(std::string("the update package unpacks too large"));
    // Nothing set-user-id or set-group-id comes out of a package.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    // Joining relies on inner_path having refused absolute paths: with one on the right, `/` would
    // drop `base` altogether.
    archive_entry_set_pathname(entry, (base / *path).c_str());
    if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
      return std::unexpected("writing the update failed: " + std::string(archive_error_string(out.get())));
    if (type == AE_IFREG)
      if (auto copied = copy_data(in.get(), out.get()); !copied) return copied;
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
      return std::unexpected("writing the update failed: " + std::string(archive_error_string(out.get())));
  }
  // libarchive puts off some folder times and modes until closing, so this can still fail and must
  // be checked before success is reported.
  if (archive_write_close(out.get()) < ARCHIVE_WARN)
    return std::unexpected("writing the update failed: " + std::string(archive_error_string(out.get())));
  return {};
}

// Stops at the first thing missing. Links are not followed for any of the three, and the marker
// needs no executable bit.
std::expected<void, std::string> check_install_tree(const fs::path& tree) {
  std::error_code ec;
  if (!is_executable_file(tree / kProgramName))
    return std::unexpected("the update package has no program `" + std::string(kProgramName) + "`");
  if (!is_executable_file(tree / kInstallHelperName))
    return std::unexpected("the update package has no `" + std::string(kInstallHelperName) + "`");
  if (!fs::is_regular_file(fs::symlink_status(tree / kInstallMarker, ec)))
    return std::unexpected("the update package has no `" + std::string(kInstallMarker) + "`");
  return {};
}

std::expected<void, std::string> replace_install_tree(const fs::path& root, const fs::path& package) {
  // The mode is needed later: mkdtemp makes the staging folder accessible to its owner only, and
  // without the old root's mode other users could not enter the new tree.
  struct stat root_stat;
  if (::stat(root.c_str(), &root_stat) != 0) return std::unexpected(root.string() + ": " + os_error(errno));

  // Beside the root, so that the exchange is a rename within one file system.
  std::string pattern = (root.parent_path() / ("." + root.filename().string() + ".update-XXXXXX")).string();
  // `/opt/app` gives a name like `/opt/.app.update-x1Y2z3`. `root` must come without a trailing
  // slash: for `/opt/app/` the filename is empty and the parent is the tree itself, so staging
  // would land inside it.
  if (!::mkdtemp(pattern.data())) return std::unexpected(pattern + ": " + os_error(errno));
  const fs::path staging = pattern;
  // Hands the result through after deleting whatever lies at the staging path. Errors of the
  // deletion are dropped so that they do not hide the result.
  auto removed = [&](std::expected<void, std::string> result) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return result;
  };

  if (auto r = extract_package(package, staging); !r) return removed(r);
  if (auto r = check_install_tree(staging); !r) return removed(r);
  ::chmod(staging.c_str(), root_stat.st_mode & 07777);

  // The exchange is atomic: at every moment `root` names either the whole old tree or the whole
  // new one.
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, root.c_str(), RENAME_EXCHANGE) != 0) {
    const int exchange_error = errno;
    // These codes are taken to mean that the exchange is not supported; any other, such as a
    // denied permission, ends the update with the old tree in place.
    if (exchange_error != EINVAL && exchange_error != ENOSYS && exchange_error != ENOTSUP)
      return removed(std::unexpected("replacing " + root.string() + " failed: " + os_error(exchange_error)));
    // No exchange on this file system: two renames, undone when the second fails.
    std::string aside = (root.parent_path() / ("." + root.filename().string() + ".old-XXXXXX")).string();
    // Reserves an unused name. The folder is empty, and rename may replace an empty folder with
    // another one.
    if (!::mkdtemp(aside.data())) return removed(std::unexpected(aside + ": " + os_error(errno)));
    if (::rename(root.c_str(), aside.c_str()) != 0) {
      // Saved first, as the rmdir below can overwrite errno.
      const int e = errno;
      ::rmdir(aside.c_str());
      return removed(std::unexpected("replacing " + root.string() + " failed: " + os_error(e)));
    }
    // Between the two renames nothing exists at `root`, so keep slow work out of this gap.
    if (::rename(staging.c_str(), root.c_str()) != 0) {
      const int e = errno;
      ::rename(aside.c_str(), root.c_str());
      return removed(std::unexpected("replacing " + root.string() + " failed: " + os_error(e)));
    }
    std::error_code ignored;
    // The new tree is already in place, so a leftover of the old one does not turn the update into
    // a failure.
    fs::remove_all(aside, ignored);
    // Here staging was renamed to `root`, so its old path is gone and there is nothing left to
    // delete.
    return removed({});
  }
  return removed({});  // `staging` now holds the old tree
}

}  // namespace norvu
