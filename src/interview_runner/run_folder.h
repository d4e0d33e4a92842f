#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace norvu {

// Where run folders live: "$XDG_RUNTIME_DIR/norvu", or "/tmp/norvu-<uid>" without a runtime directory.
std::string default_runtime_folder();

// Creates `folder` for this user alone, or checks that the existing one is
// a real folder owned by this user and closed to everyone else.
std::expected<void, std::string> ensure_private_folder(const std::string& folder);

// "norvu.test.<pid>.<seconds>.<counter>", three plain decimal numbers.
std::string run_folder_name(std::uint32_t pid, std::uint64_t seconds, std::uint64_t counter);

// The pid of a run folder's name: "norvu.test." exactly, then three fields of one or more ASCII digits,
// the first at most 4294967295. Nothing for any other name.
std::optional<std::uint32_t> run_folder_owner(std::string_view name);

// Removes `name` inside `folder` with everything in it. A link is removed, never followed; folders the
// program left without permissions are opened up first. False when something could not be removed.
bool remove_tree(const std::string& folder, const std::string& name);

// One run's writable folder; removed with everything in it when the run lets go of it.
class RunFolder {
 public:
  // Makes a new folder `name` in `runtime_folder`; an existing one is an error, never reused.
  static std::expected<RunFolder, std::string> create(const std::string& runtime_folder, const std::string& name);
  RunFolder(RunFolder&& other) noexcept;
  RunFolder& operator=(RunFolder&&) = delete;
  ~RunFolder();
  std::string path() const { return parent_ + "/" + name_; }

 private:
  RunFolder(std::string parent, std::string name) : parent_(std::move(parent)), name_(std::move(name)) {}
  std::string parent_, name_;
};

}  // namespace norvu
