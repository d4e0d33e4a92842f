#pragma once

namespace norvu {

class CommandTable;

// web_large_pages {wanted}: whether the web process's JavaScript heap is to grow in large pages now, which
// the page asks for while it reads a large library's first list, and then no longer
// (platform/web_large_pages.h).
void register_web_memory_commands(CommandTable& table);

}  // namespace norvu
