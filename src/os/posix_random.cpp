// Random bytes from getrandom(2), and the UUIDs drawn from them.
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "os/os.hpp"

namespace pelk::os {

void random_bytes(std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    // getrandom may fill less than asked, so the loop goes on from where it stopped.
    ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // Any failure other than an interrupt, or a read of nothing, ends the program.
    if (n <= 0) {
      std::fputs("pelk: cannot read the system's random source\n", stderr);
      std::abort();
    }
    got += static_cast<std::size_t>(n);
  }
}

Uuid new_uuid() {
  std::array<std::uint8_t, 16> bytes;
  // The 16 random bytes are handed to uuid_v4.
  random_bytes(bytes);
  return uuid_v4(bytes);
}

}  // namespace pelk::os
