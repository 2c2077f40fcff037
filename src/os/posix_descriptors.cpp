// Owning descriptors and the reads and writes on them that survive
// interruptions and short transfers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "os/os.hpp"
#include "os/posix_errno.hpp"

namespace pelk::os {

// Resetting to the descriptor already held keeps it open; otherwise the old one is closed first,
// so a UniqueFd never leaks what it owned.
void UniqueFd::reset(int fd) noexcept {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

Status UniqueFd::close() {
  if (fd_ < 0) return {};
  // The descriptor is released before closing, so the object is empty afterwards even when close
  // fails.
  int r = ::close(release());
  if (r != 0) return errno_error(errno);
  return {};
}

// Returns the byte count, 0 at end of file, or -1 with errno set; interrupted reads are retried.
long read_some(int fd, char* buf, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buf, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

// Loops over short writes until every byte is out.
Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error(errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<UniqueFd> open_for_append(const std::string& path) {
  int fd;
  // Without O_CREAT a missing file fails here as not found rather than being made.
  do fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno_error(errno);
  return UniqueFd(fd);
}

}  // namespace pelk::os
