#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norvu {

// One file compiled into the executable; `data` holds `stored_size` bytes, a Brotli stream when the
// table is compressed, else the file itself.
struct EmbeddedFile {
  const char* key;
  const unsigned char* data;
  std::size_t stored_size;
  std::size_t decoded_size;
};

struct EmbeddedTable {
  const EmbeddedFile* files;
  std::size_t count;
  bool brotli;

  const EmbeddedFile* find(std::string_view key) const;
  // The decoded bytes of a key; nullopt when the key is not in the table (keys match exactly).
  std::optional<std::string> read(std::string_view key) const;
};

// Tables generated at build time.
extern const EmbeddedTable page_assets;
extern const EmbeddedTable builtin_config;

}  // namespace norvu
