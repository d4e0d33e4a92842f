// Installs a verified update package once the program that started it has ended, then starts the
// program again with the arguments it had.
//
//   norvu-install-helper --root DIR --package FILE --mode passive [--cwd DIR] -- ARGS...
//
// Standard input is a pipe whose other end only the program holds: its end of file means the program
// has exited.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "install_tree.h"
#include "updater/install_launch.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path root, package, cwd;
  std::string mode = "passive";
  std::vector<std::string> args;
};

void say(const std::string& text) { std::fprintf(stderr, "norvu-install-helper: %s\n", text.c_str()); }

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--") {
      o.args.assign(argv + i + 1, argv + argc);
      break;
    }
    if (i + 1 >= argc) return false;
    if (a == "--root") o.root = argv[++i];
    else if (a == "--package") o.package = argv[++i];
    else if (a == "--mode") o.mode = argv[++i];
    else if (a == "--cwd") o.cwd = argv[++i];
    else return false;
  }
  return !o.root.empty() && !o.package.empty();
}

// True once the program's end of the pipe has closed; false when it is still open after `limit`.
bool wait_for_program_exit(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[64];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
  }
}

// The package lives in a private folder the program made for this install alone.
void remove_package_folder(const fs::path& package) {
  const fs::path folder = package.parent_path();
  if (!folder.filename().string().starts_with("norvu-update-")) return;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    say("usage: norvu-install-helper --root DIR --package FILE [--mode passive] [--cwd DIR] -- ARGS...");
    return 2;
  }
  if (!wait_for_program_exit(std::chrono::seconds(120))) {
    say("norvu did not end; the update was not installed");
    remove_package_folder(o.package);
    return 1;
  }
  if (auto installed = norvu::replace_install_tree(o.root, o.package); !installed)
    say("the update was not installed: " + installed.error());  // the old version starts again below
  remove_package_folder(o.package);

  if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::chdir("/");
  const fs::path program = o.root / norvu::kProgramName;
  std::vector<std::string> text = {program.string()};
  text.insert(text.end(), o.args.begin(), o.args.end());
  std::vector<char*> args;
  for (auto& t : text) args.push_back(t.data());
  args.push_back(nullptr);
  ::execv(program.c_str(), args.data());
  say("starting " + program.string() + " failed: " + std::strerror(errno));
  return 1;
}
