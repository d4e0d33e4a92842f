#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace norvu {

// What one package may unpack to; a package past these is refused before it fills the disk.
struct ExtractLimits {
  std::uint64_t max_total_bytes = std::uint64_t{4} << 30;
  std::size_t max_entries = 200000;
};

// Unpacks a tar package (any compression libarchive reads) into the existing folder `into`. Only plain
// files, folders and symbolic links with relative paths that stay inside `into` are accepted.
std::expected<void, std::string> extract_package(const std::filesystem::path& package,
                                                 const std::filesystem::path& into, ExtractLimits limits = {});

// A tree holds the program, the install helper and the install marker.
std::expected<void, std::string> check_install_tree(const std::filesystem::path& tree);

// Unpacks `package` beside `root`, checks it and exchanges it with `root` in one step, then removes the
// old tree. On failure `root` is left as it was.
std::expected<void, std::string> replace_install_tree(const std::filesystem::path& root,
                                                      const std::filesystem::path& package);

}  // namespace norvu
