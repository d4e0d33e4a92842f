#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace norvu {

// The file that marks a folder as an install tree that updates may replace as a whole.
inline constexpr std::string_view kInstallMarker = ".norvu-install";
inline constexpr std::string_view kInstallHelperName = "norvu-install-helper";
inline constexpr std::string_view kProgramName = "norvu";

// Where the running program lives and what it was started with.
struct InstallTarget {
  std::filesystem::path root;    // the install tree holding the program, the helper and the marker
  std::filesystem::path helper;  // the helper inside it
  std::vector<std::string> args;  // the program's arguments, its path left out
};

// The install tree of the running program; an error when it was not started from one (a build folder).
std::expected<InstallTarget, std::string> running_install_target();

// Writes the verified package into a folder only this user can enter and starts the helper on it. The
// helper waits until this process has ended, swaps the tree and starts the program again with `args`.
// The caller ends the program afterwards.
std::expected<void, std::string> start_install_helper(const InstallTarget& target, std::string_view package,
                                                      std::string_view install_mode);

}  // namespace norvu
