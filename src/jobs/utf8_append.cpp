#include "jobs/utf8_append.hpp"

#include <cstdint>
#include <cstring>

#include "base/text.hpp"

namespace pelk {

namespace {

// The index of the first byte at or above 0x80, or the size when all are ASCII.
std::size_t ascii_prefix(std::string_view bytes) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::size_t i = 0, n = bytes.size();
  for (; i + 32 <= n; i += 32) {
    std::uint64_t w[4];
    std::memcpy(w, bytes.data() + i, sizeof w);
    if (((w[0] | w[1] | w[2] | w[3]) & kHigh) != 0) break;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return i;
  return n;
}

}  // namespace

void append_valid_utf8(std::string& out, std::string_view bytes) {
  // An ASCII byte ends every character before it: the rest decodes alone.
  std::size_t ascii = ascii_prefix(bytes);
  std::string_view rest = bytes.substr(ascii);
  if (rest.empty() || is_valid_utf8(rest)) {
    out.append(bytes);
    return;
  }
  out.append(bytes.substr(0, ascii));
  out += to_valid_utf8(rest);
}

}  // namespace pelk
