#include "page_policy/page_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace pelk::pages {

const shell::PageFile* find_page_in(std::span<const shell::PageFile> files, std::string_view path) {
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const shell::PageFile& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

const shell::PageFile* find_embedded_page(std::string_view path) { return find_page_in(embedded_page_files(), path); }

Result<std::string> decode_page(const shell::PageFile& file) {
  std::string out(file.original_size, '\0');
  // One spare byte: a stream that decodes to more than the recorded size then
  // ends in BROTLI_DECODER_RESULT_ERROR (output full) instead of passing.
  out.push_back('\0');
  std::size_t n = out.size();
  auto rc = BrotliDecoderDecompress(file.size, file.data, &n, reinterpret_cast<std::uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || n != file.original_size) {
    return fail("page " + std::string(file.path) + " cannot be decoded");
  }
  out.resize(n);
  return out;
}

}  // namespace pelk::pages
