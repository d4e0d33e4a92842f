#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace norvu {

// Shows the item selected in the desktop's file manager (org.freedesktop.FileManager1 on the session bus)
// without waiting for it; without such a file manager, opens the item's parent folder with the default
// handler. Fails only when neither can be started. Call on the main thread.
std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& path);

}  // namespace norvu
