// The message a second start sends over the local socket, which any local
// process can write: decoded or dropped whole, and a decoded one is exactly
// what encoding its parts gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/second_start_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > pelk::shell::kMaxSecondStartMessage) return -1;
  std::string msg(reinterpret_cast<const char*>(data), size);
  auto decoded = pelk::shell::decode_second_start(msg);
  if (decoded && pelk::shell::encode_second_start(decoded->first, decoded->second) != msg) std::abort();
  return 0;
}
