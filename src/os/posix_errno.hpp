// The error text of an errno value, shared by the POSIX files of os/ alone.
#pragma once

#include <cerrno>
#include <cstring>

#include "base/result.hpp"

namespace pelk::os {

// The text is the system's own; the kind tells the few cases callers tell apart.
inline Error errno_error(int err) {
  ErrorKind kind = ErrorKind::Io;
  if (err == ENOENT || err == ENOTDIR)
    kind = ErrorKind::NotFound;
  else if (err == EEXIST)
    kind = ErrorKind::Exists;
  else if (err == EACCES || err == EPERM)
    kind = ErrorKind::Denied;
  else if (err == ENOMEM)
    kind = ErrorKind::OutOfMemory;
  return fail(std::strerror(err), kind);
}

}  // namespace pelk::os
