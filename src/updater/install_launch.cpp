/*
 * Hands a downloaded package to a separate helper process that does the install.
 * running_install_target finds the install tree from the running executable and collects the
 * original arguments; start_install_helper takes that result, stores the package in a private
 * folder and spawns the helper with a pipe as its standard input. A failure reported once the
 * folder exists removes it again. After a successful start the folder stays for the helper, and
 * the pipe's write end stays open for the rest of this process's life.
 */
#include "updater/install_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/user_environment.h"

namespace norvu {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFailure = "Couldn't start the update installer: ";

std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

// Closes its descriptor at the end of the scope unless release has given it up. It must have a
// single owner, as a copy would close the same number twice.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// The kernel lists the arguments with a NUL after each one, so empty arguments survive the split:
// "norvu\0--x\0\0" gives "norvu", "--x" and "", and the first is then dropped.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

// A fresh folder of mode 0700 under the user's runtime folder (else the temporary folder), so that no
// other user can swap the package between our check and the helper's read.
std::expected<fs::path, std::string> private_folder() {
  fs::path base;
  // An unset or empty variable, or one that does not name a directory, falls through to the
  // temporary folder.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && fs::is_directory(runtime))
    base = runtime;
  else
    base = fs::temp_directory_path();
  std::string pattern = (base / "norvu-update-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so afterwards `pattern` holds the path of the folder it
  // made.
  if (!::mkdtemp(pattern.data())) return std::unexpected(os_error(errno));
  return fs::path(pattern);
}

std::expected<void, std::string> write_durably(const fs::path& file, std::string_view bytes) {
  // O_EXCL makes the open fail if the name already exists, even as a symbolic link, so the bytes
  // go only into a file created here.
  Fd out{::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (out.fd < 0) return std::unexpected(os_error(errno));
  // write may accept fewer bytes than asked, so the view shrinks by what was taken until nothing
  // is left.
  while (!bytes.empty()) {
    const ssize_t n = ::write(out.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(os_error(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Flushed before success is reported, so the helper is not started on a package whose write to
  // disk failed late.
  if (::fsync(out.fd) != 0) return std::unexpected(os_error(errno));
  return {};
}

}  // namespace

std::expected<InstallTarget, std::string> running_install_target() {
  std::error_code ec;
  // Linux adds " (deleted)" to this link once the executable has been unlinked; the file name
  // check below then refuses the target.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(std::string(kFailure) + "the program's own path is unknown");
  InstallTarget target;
  target.root = exe.parent_path();
  target.helper = target.root / kInstallHelperName;
  if (!fs::is_regular_file(target.root / kInstallMarker, ec) || exe.filename() != kProgramName)
    return std::unexpected(std::string(kFailure) + target.root.string() + " is not an install folder of norvu");
  if (::access(target.helper.c_str(), X_OK) != 0)
    return std::unexpected(std::string(kFailure) + target.helper.string() + ": " + os_error(errno));
  target.args = own_arguments();
  return target;
}

std::expected<void, std::string> start_install_helper(const InstallTarget& target, std::string_view package,
                                                      std::string_view install_mode) {
  auto folder = private_folder();
  if (!folder) return std::unexpected(std::string(kFailure) + folder.error());
  const fs::path package_file = *folder / "package.tar";
  // The reason is built by the caller before the clean-up runs, so remove_all cannot disturb the
  // errno it describes. A failed clean-up is ignored and the first error is the one returned.
  auto give_up = [&](std::string reason) -> std::expected<void, std::string> {
    std::error_code ignored;
    fs::remove_all(*folder, ignored);
    return std::unexpected(std::string(kFailure) + reason);
  };
  if (auto written = write_durably(package_file, package); !written) return give_up(written.error());

  // The helper learns that this process has ended when the write end, held only here, closes.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return give_up(os_error(errno));
  // Both ends are close-on-exec, so the helper does not inherit the write end. If it did, its own
  // copy would keep the pipe open and it would not see end of file.
  Fd read_end{ends[0]}, write_end{ends[1]};

  // The program's own arguments come after `--`, which sets them apart from the helper's options
  // even when they look alike.
  std::vector<std::string> argv_text = {target.helper.string(), "--root",    target.root.string(),
                                        "--package",            package_file.string(), "--mode",
                                        std::string(install_mode), "--cwd",
                                        fs::current_path().string(), "--"};
  argv_text.insert(argv_text.end(), target.args.begin(), target.args.end());
  std::vector<char*> argv;
  // These pointers refer to the strings in argv_text, which must not be changed or resized before
  // the spawn.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on standard input does not carry the close-on-exec flag, so this is the one pipe
  // descriptor that reaches the helper.
  posix_spawn_file_actions_adddup2(&actions, read_end.fd, STDIN_FILENO);
  // The helper starts in the private folder; the program's present working directory reaches it
  // through --cwd instead.
  posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own session, so that signals meant for this program's group do not end the install half-way.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // The helper, and the new version it starts, get the user's environment, not the one set for this
  // program's web processes.
  std::vector<std::string> environment_text = UserEnvironment::at_start().entries();
  std::vector<char*> environment;
  for (auto& entry : environment_text) environment.push_back(entry.data());
  environment.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error code itself, which is why rc and not errno goes into the
  // message.
  const int rc =
      ::posix_spawn(&pid, target.helper.c_str(), &actions, &attributes, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return give_up(os_error(rc));
  // Deliberately kept open until the process ends: its closing is the helper's signal to begin.
  (void)write_end.release();
  return {};
}

}  // namespace norvu
