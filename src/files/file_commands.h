#pragma once

namespace norvu {

class CommandTable;

// list_dir, read_text, read_call_heads, write_text, write_base64, file_stats, move_path, trash_path, reveal_path,
// clear_repo_screens, remove_unsaved_copy.
void register_file_commands(CommandTable& table);

}  // namespace norvu
