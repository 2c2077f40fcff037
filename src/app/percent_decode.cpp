/*
 * Decodes percent escapes byte by byte, with hex_digit_value reading each digit.
 */
#include "app/percent_decode.hpp"

namespace pelk {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // For "%4a", hi is 4 and lo is 10, which gives byte 74. A "%" followed by fewer than two
    // characters is copied as it is.
    int hi = (s[i] == '%' && i + 2 < s.size()) ? hex_digit_value(s[i + 1]) : -1;
    int lo = hi >= 0 ? hex_digit_value(s[i + 2]) : -1;
    if (lo >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace pelk
