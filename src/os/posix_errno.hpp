// The error text of an errno value, shared by the POSIX files of os/ alone.
#pragma once

#include <cstring>

#include "base/result.hpp"

namespace pelk::os {

inline Error errno_error(int err) { return fail(std::strerror(err)); }

}  // namespace pelk::os
