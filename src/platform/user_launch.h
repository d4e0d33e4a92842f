#pragma once
#include <gio/gio.h>

#include <expected>
#include <string>

namespace norvu {

// Opens `uri` in the desktop's default handler for it (a browser, the mail program, the file manager),
// started with the user's own environment rather than the one Norvu set for itself.
std::expected<void, std::string> open_with_user_environment(const std::string& uri);

// Starts an installed application the same way.
std::expected<void, std::string> start_with_user_environment(GAppInfo* app);

}  // namespace norvu
