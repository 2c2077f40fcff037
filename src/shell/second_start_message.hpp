// The message a second start of the program sends to the running one: "PELK1\n",
// then the working folder and each argument, each as a 4-byte little-endian
// length and its bytes. Apart from the socket code so that the decoder, which
// reads what any local process may send, can be tested and fuzzed alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelk::shell {

inline constexpr char kSecondStartMagic[] = "PELK1\n";
// Longer messages are refused while they are read.
inline constexpr std::size_t kMaxSecondStartMessage = 64 * 1024;

std::string encode_second_start(const std::string& cwd, const std::vector<std::string>& argv);

// The working folder and the arguments; anything malformed is dropped whole.
std::optional<std::pair<std::string, std::vector<std::string>>> decode_second_start(const std::string& msg);

}  // namespace pelk::shell
