#pragma once
#include <expected>
#include <optional>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_io.h"

namespace norvu {

// A data path taken apart into its plain components ("" and "." dropped), or "path not allowed: <path>"
// for a root, a drive designator, ".." or a NUL byte.
std::expected<std::vector<std::string>, std::string> data_path_parts(std::string_view data_path);

// Where a data path leads, reached from an open descriptor of the data folder one component at a time,
// never through a link: a link met on the way (a folder swapped for one between two commands included,
// and a /proc link whose target has no name) ends the walk. Every read, write, rename and stat of the file
// store goes through these descriptors, never through a path string checked earlier.
class DataTree {
 public:
  // Why a walk ended: errno values, with ELOOP for a link met on the way.
  using Walk = std::expected<UniqueFd, int>;

  // Opens the data folder itself (a link at the data folder's own place is the user's setup and is
  // followed); `create` makes it first when it is missing.
  static std::expected<DataTree, int> open(const std::filesystem::path& data_dir, bool create);

  // The folder that `parts` names (O_PATH), made with every missing folder on the way when `create`.
  // A file where a folder is needed answers EEXIST when creating, ENOTDIR otherwise.
  Walk folder(std::span<const std::string> parts, bool create) const;

  int root() const { return root_.get(); }

 private:
  explicit DataTree(UniqueFd root) : root_(std::move(root)) {}
  UniqueFd root_;
};

// Many data paths looked up one after another from one opening of the data folder. The folders the last
// path passed through stay open, so a run of paths in one folder (every call's file under "calls") walks
// only the part that differs; each step is still taken without following a link. The descriptors are held
// until the walker is destroyed: keep one for a batch of lookups, not for the program's life.
class DataWalker {
 public:
  explicit DataWalker(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

  // Where a data path's last component lives. `folder` is borrowed from the walker (valid until its next
  // lookup) and is -1 when a folder on the way does not exist (a file standing there included); a link on
  // the way is refused with "path not allowed: <path>".
  struct Place {
    int folder = -1;
    std::string name;
    bool is_root = false;  // the path names the data folder itself
  };
  std::expected<Place, std::string> locate(std::string_view data_path);

 private:
  std::filesystem::path data_dir_;
  std::optional<DataTree> tree_;
  std::vector<std::string> parts_;  // the folders the last path passed through, from the data folder down
  std::vector<UniqueFd> folders_;   // each of them open (O_PATH)
};

// Whether `name` in `folder` is a symbolic link (not followed).
bool is_link_at(int folder, const std::string& name);

// Where a data path's last component lives: its folder, reached by a walk from the data folder, and its
// name. No folder when a folder on the way does not exist (a file standing there included) and `create`
// is off; with `create`, every missing folder on the way is made. A link on the way is refused with
// "path not allowed: <path>".
struct DataPlace {
  UniqueFd folder;
  std::string name;
  bool is_root = false;  // the path names the data folder itself
};
std::expected<DataPlace, std::string> locate(const std::filesystem::path& data_dir, std::string_view data_path,
                                             bool create);

// The named folder opened for listing (never through a link); nothing when it, or a folder above it, does
// not exist.
std::expected<std::optional<UniqueDir>, std::string> open_listing(const std::filesystem::path& data_dir,
                                                                   std::string_view data_path);

// The named folder, made with every missing folder on the way (never through a link).
std::expected<UniqueFd, std::string> make_data_folder(const std::filesystem::path& data_dir,
                                                      std::string_view data_path);

// openat, repeated when a signal interrupts it, close-on-exec; errno is kept on failure.
UniqueFd open_at(int folder, const std::string& name, int flags, unsigned mode = 0);

// Makes the folder's entries durable (new, renamed or removed names); 0 or the errno.
int sync_folder_at(int folder);

}  // namespace norvu
