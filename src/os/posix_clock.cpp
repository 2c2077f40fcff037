// The monotonic clock.
#include "os/os.hpp"

namespace pelk::os {

Instant monotonic_now() { return std::chrono::steady_clock::now(); }

}  // namespace pelk::os
