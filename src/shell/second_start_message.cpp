// Encoding and decoding of the second start's message.
#include "shell/second_start_message.hpp"

#include <cstdint>

namespace pelk::shell {

std::string encode_second_start(const std::string& cwd, const std::vector<std::string>& argv) {
  std::string msg = kSecondStartMagic;
  auto put = [&](const std::string& s) {
    std::uint32_t n = static_cast<std::uint32_t>(s.size());
    // Writes the length low byte first: a 300-byte string (0x12C) is preceded by the bytes 2C 01
    // 00 00.
    for (int i = 0; i < 4; ++i) msg.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    msg += s;
  };
  put(cwd);
  for (const auto& a : argv) put(a);
  return msg;
}

std::optional<std::pair<std::string, std::vector<std::string>>> decode_second_start(const std::string& msg) {
  // sizeof counts the trailing NUL, so the magic is the six bytes of "PELK1\n". A message shorter
  // than that compares unequal and is refused.
  std::size_t magic = sizeof kSecondStartMagic - 1;
  if (msg.compare(0, magic, kSecondStartMagic) != 0) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t i = magic;
  while (i < msg.size()) {
    if (msg.size() - i < 4) return std::nullopt;
    std::uint32_t n = 0;
    for (int k = 0; k < 4; ++k) n |= std::uint32_t(static_cast<unsigned char>(msg[i + k])) << (8 * k);
    i += 4;
    // Compares with the bytes left instead of computing i + n, so a huge length cannot overflow
    // the index.
    if (n > msg.size() - i) return std::nullopt;
    parts.push_back(msg.substr(i, n));
    i += n;
  }
  // The first part is the working folder, so at least one part is required; argv may still come
  // out empty.
  if (parts.empty()) return std::nullopt;
  std::string cwd = std::move(parts.front());
  parts.erase(parts.begin());
  return std::make_pair(std::move(cwd), std::move(parts));
}

}  // namespace pelk::shell
