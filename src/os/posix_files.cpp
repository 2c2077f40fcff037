// Whole-file reads and writes: capped reads that never block on a FIFO or a
// device, atomic replacement through a temporary file, exclusive creation,
// appends that never create, and files private to the user.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/os.hpp"
#include "os/posix_errno.hpp"

namespace pelk::os {

namespace {

std::string parent_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Result<std::string> read_file(const std::string& path, std::size_t max_bytes, bool regular_only) {
  // O_NONBLOCK: opening a FIFO for reading must not wait for a writer; the
  // fstat below then refuses it before any read.
  int flags = O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0);
  int raw;
  do raw = ::open(path.c_str(), flags);
  while (raw < 0 && errno == EINTR);
  if (raw < 0) return errno_error(errno);
  UniqueFd fd(raw);

  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno_error(errno);
  if (regular_only && !S_ISREG(st.st_mode)) return fail("not a regular file");
  if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > max_bytes) return fail("file too large");
  if (regular_only) {
    int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
  }

  std::string out;
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error(errno);
    }
    if (n == 0) break;
    // The file may grow while we read it: the cap holds for what we read too.
    if (static_cast<std::size_t>(n) > max_bytes - out.size()) return fail("file too large");
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Status write_file_atomic(const std::string& path, std::string_view data) {
  // A link is written through: the file it points at is replaced and the
  // link stays. A dangling link is replaced by the new file.
  std::string target = path;
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }

  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;

  std::string tmp = parent_of(target) + "/." + name_of(target) + ".tmp-XXXXXX";
  int raw = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (raw < 0) return errno_error(errno);
  UniqueFd fd(raw);

  auto give_up = [&](int err) -> Status {
    (void)fd.close();
    ::unlink(tmp.c_str());
    return errno_error(err);
  };

  if (::fchmod(fd.get(), mode) != 0) return give_up(errno);
  if (Status w = write_all(fd.get(), data); !w) {
    (void)fd.close();
    ::unlink(tmp.c_str());
    return w;
  }
  if (::fsync(fd.get()) != 0) return give_up(errno);
  if (Status c = fd.close(); !c) {
    ::unlink(tmp.c_str());
    return c;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return errno_error(err);
  }
  return {};
}

Status create_new_file(const std::string& path, std::string_view data) {
  int raw;
  do raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  while (raw < 0 && errno == EINTR);
  if (raw < 0) return errno_error(errno);
  UniqueFd fd(raw);
  Status w = write_all(fd.get(), data);
  if (w) w = fd.close();
  if (!w) {
    // Never leave half a file behind under a name we just claimed.
    ::unlink(path.c_str());
    return w;
  }
  return {};
}

Status append_file(const std::string& path, std::string_view data) {
  PELK_ASSIGN_OR_RETURN(UniqueFd fd, open_for_append(path));
  PELK_TRY(write_all(fd.get(), data));
  return fd.close();
}

Status write_private_file(const std::string& path, std::string_view data) {
  int raw;
  do raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  while (raw < 0 && errno == EINTR);
  if (raw < 0) return errno_error(errno);
  UniqueFd fd(raw);
  Status w = write_all(fd.get(), data);
  Status c = fd.close();
  return w ? c : w;
}

Status remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno_error(errno);
  return {};
}

}  // namespace pelk::os
