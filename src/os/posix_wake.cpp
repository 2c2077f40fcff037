// Waking threads that wait on descriptors: an eventfd that, once written, is
// never read again, so it stays readable for every wait that includes it.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "os/os.hpp"
#include "os/posix_errno.hpp"

namespace pelk::os {

Result<Wake> Wake::make() {
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return errno_error(errno);
  Wake wake;
  wake.fd_.reset(fd);
  return wake;
}

void Wake::raise() noexcept {
  if (!fd_) return;
  std::uint64_t one = 1;
  // Non-blocking: a counter already near its limit is raised anyway.
  ssize_t n;
  do n = ::write(fd_.get(), &one, sizeof one);
  while (n < 0 && errno == EINTR);
}

WaitEnd wait_readable(int fd, const Wake* wake, int timeout_ms) {
  // poll skips a negative descriptor: without a wake, only `fd` counts.
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake && wake->fd_ ? wake->fd_.get() : -1, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, 2, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return WaitEnd::Failed;
    if (n == 0) return WaitEnd::TimedOut;
    if (fds[0].revents != 0) return WaitEnd::Readable;
    return WaitEnd::Woken;
  }
}

}  // namespace pelk::os
