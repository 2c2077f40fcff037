// Process handles (pidfds), shared by the POSIX files of os/ alone: a handle
// names one process for good, so a pid that is reused after it was opened is
// never mistaken for the process it named.
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "os/os.hpp"

namespace pelk::os {

// A handle of the process `pid`; empty when it is gone or the system has none.
inline UniqueFd open_pidfd(int pid) {
  long handle = ::syscall(SYS_pidfd_open, pid, 0);
  return handle < 0 ? UniqueFd() : UniqueFd(static_cast<int>(handle));
}

// SIGKILL to the process the handle names; nothing when it has ended.
inline void kill_pidfd(const UniqueFd& pidfd) {
  if (pidfd) (void)::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0);
}

}  // namespace pelk::os
