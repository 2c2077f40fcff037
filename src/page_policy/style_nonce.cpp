#include "page_policy/style_nonce.hpp"

#include <cstdint>
#include <span>

#include "os/os.hpp"

namespace pelk::pages {

std::string new_style_nonce() {
  std::uint8_t b[18] = {};  // 16 random bytes; two zero bytes round the text up to whole groups
  os::random_bytes(std::span<std::uint8_t>(b, 16));
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (int i = 0; i < 18; i += 3) {
    std::uint32_t v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(digits[(v >> s) & 63]);
  }
  // 16 bytes are 22 digits and "==".
  out.resize(22);
  out += "==";
  return out;
}

}  // namespace pelk::pages
