/*
 * Finds files in a table compiled into the executable and returns their bytes as a new string,
 * decompressed when the table is marked as Brotli.
 */
#include "app_context/embedded_file.h"

#include <brotli/decode.h>

namespace norvu {

const EmbeddedFile* EmbeddedTable::find(std::string_view key) const {
  for (std::size_t i = 0; i < count; ++i)
    if (files[i].data != nullptr && key == files[i].key) return &files[i];
  return nullptr;
}

std::optional<std::string> EmbeddedTable::read(std::string_view key) const {
  const EmbeddedFile* file = find(key);
  if (file == nullptr) return std::nullopt;
  if (!brotli) return std::string(reinterpret_cast<const char*>(file->data), file->stored_size);
  // The buffer has the full decoded size up front; a stream that yields any other length is
  // refused.
  std::string out(file->decoded_size, '\0');
  size_t out_size = out.size();
  if (BrotliDecoderDecompress(file->stored_size, file->data, &out_size, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != file->decoded_size)
    return std::nullopt;
  return out;
}

}  // namespace norvu
