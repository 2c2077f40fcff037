/*
 * Thin loops over POSIX descriptor calls that retry on EINTR, plus helpers that make folders and
 * files only the user can reach.
 */
#include "jobs/fd_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/os.hpp"

namespace pelk {

long read_some(int fd, char* buf, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buf, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // A short write is not an error: the loop drops the bytes written and writes the rest.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int open_for_append(const std::string& path) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

Status create_private_dir(const std::string& path) {
  if (os::is_dir(path)) return {};
  std::string parent = path;
  while (!parent.empty() && parent.back() == '/') parent.pop_back();
  auto slash = parent.rfind('/');
  // slash > 0 skips a folder directly under the root: "/a" gives slash 0 and no parent to make.
  if (slash != std::string::npos && slash > 0) {
    if (Status s = os::create_dirs(parent.substr(0, slash)); !s) return s;
  }
  // EEXIST is accepted, so a folder that appeared after the check above still succeeds, with its
  // mode left as it was.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::strerror(errno));
  return {};
}

Status write_private_file(const std::string& path, std::string_view data) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(std::strerror(errno));
  bool ok = write_all(fd, data);
  // errno is saved before close, which could overwrite it; a close failure is reported only when
  // the writes succeeded.
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) return fail(std::strerror(err));
  return {};
}

}  // namespace pelk
