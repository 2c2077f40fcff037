// Entries of an opened folder, named one at a time and never through a
// symbolic link (openat with O_NOFOLLOW, fstatat without following): copying
// a tree from one folder to another cannot be led outside either of them;
// and what a folder's file system allows in it.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string_view>
#include <vector>

#include "os/os.hpp"
#include "os/posix_errno.hpp"

namespace pelk::os {

namespace {

// Every open here is close-on-exec and retried when interrupted; the result is -1 with errno set
// on failure.
int open_retrying(int dir, const std::string& name, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// A folder entry that may be a link: a link says so instead of ELOOP.
Error not_a_folder(int dir, const std::string& name, const std::string& shown, int err) {
  struct stat st {};
  // Only the entry itself is examined, so the message says why the open failed; if the stat fails
  // too, the open's own errno is reported.
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return fail(shown + " is a symbolic link");
    if (!S_ISDIR(st.st_mode)) return fail(shown + " is not a folder");
  }
  return errno_error(err);
}

}  // namespace

Result<UniqueFd> open_dir_below(const std::string& base, std::string_view below, bool create) {
  // Only the base is opened by path and may pass through links; each name below it is opened with
  // O_NOFOLLOW from the folder before it.
  UniqueFd dir(open_retrying(AT_FDCWD, base, O_RDONLY | O_DIRECTORY));
  if (!dir) return errno_error(errno);
  std::string done = base;
  std::size_t pos = 0;
  // With base "/p" and below "x/./y/", the loop opens x, skips ".", opens y and skips the empty
  // name at the end, leaving `done` as "/p/x/y" for messages.
  while (pos < below.size()) {
    std::size_t slash = below.find('/', pos);
    if (slash == std::string_view::npos) slash = below.size();
    std::string name(below.substr(pos, slash - pos));
    pos = slash + 1;
    if (name.empty() || name == ".") continue;
    done += '/';
    done += name;
    // Going up is refused, so the walk can never leave the base.
    if (name == "..") return errno_error(EINVAL);
    // An existing entry is accepted here; the open below then checks that it is a folder and not a
    // link.
    if (create && ::mkdirat(dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return errno_error(errno);
    UniqueFd next(open_retrying(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!next) return not_a_folder(dir.get(), name, done, errno);
    dir = std::move(next);
  }
  return dir;
}

Result<EntryInfo> entry_at(int dir, const std::string& name) {
  struct stat st {};
  // Links are not followed, so a link reports itself as Link, with its own size and times.
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno_error(errno);
  EntryInfo info;
  if (S_ISREG(st.st_mode))
    info.kind = EntryKind::File;
  else if (S_ISDIR(st.st_mode))
    info.kind = EntryKind::Dir;
  else if (S_ISLNK(st.st_mode))
    info.kind = EntryKind::Link;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  // Only the permission, setuid, setgid and sticky bits are kept.
  info.mode = st.st_mode & 07777;
  return info;
}

Status each_entry_at(int dir, const std::function<bool(std::string_view)>& each) {
  // fdopendir takes the descriptor over: it gets a copy of its own.
  int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errno_error(errno);
  DIR* d = ::fdopendir(copy);
  if (!d) {
    int err = errno;
    ::close(copy);
    return errno_error(err);
  }
  ::rewinddir(d);  // the copy shares the original's position
  for (;;) {
    // errno is cleared first because readdir returns null both at the end and on error.
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      int err = errno;
      ::closedir(d);
      if (err != 0) return errno_error(err);
      return {};
    }
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    // A callback that returns false stops the listing early, and the call still succeeds.
    if (!each(name)) {
      ::closedir(d);
      return {};
    }
  }
}

Result<std::vector<std::string>> list_dir_at(int dir) {
  std::vector<std::string> names;
  PELK_TRY(each_entry_at(dir, [&](std::string_view name) {
    names.emplace_back(name);
    return true;
  }));
  return names;
}

Result<UniqueFd> open_dir_at(int dir, const std::string& name) {
  UniqueFd fd(open_retrying(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  if (!fd) return not_a_folder(dir, name, name, errno);
  return fd;
}

Result<UniqueFd> open_file_at(int dir, const std::string& name) {
  // O_NONBLOCK: a FIFO opens at once and is then refused below.
  UniqueFd fd(open_retrying(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  // With O_NOFOLLOW, ELOOP means the last name is a symbolic link.
  if (!fd) return errno == ELOOP ? fail("a symbolic link") : errno_error(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno_error(errno);
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  int fl = ::fcntl(fd.get(), F_GETFL);
  // Once the entry is known to be a regular file, reads are made blocking again.
  if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

Result<UniqueFd> create_file_at(int dir, const std::string& name, unsigned mode) {
  // O_EXCL refuses any existing entry, a link included; the file starts private and gets its real
  // bits only after creation.
  UniqueFd fd(open_retrying(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
  if (!fd) return errno_error(errno);
  // The bits as asked, whatever the umask.
  if (::fchmod(fd.get(), mode & 07777) != 0) {
    int err = errno;
    ::unlinkat(dir, name.c_str(), 0);
    return errno_error(err);
  }
  return fd;
}

Status make_dir_at(int dir, const std::string& name) {
  if (::mkdirat(dir, name.c_str(), 0777) != 0) return errno_error(errno);
  return {};
}

Result<std::string> read_link_at(int dir, const std::string& name) {
  std::vector<char> buf(256);
  for (;;) {
    // readlinkat truncates silently, so a result that fills the buffer may be cut: the buffer
    // doubles from 256 up to 65536 bytes before giving up.
    ssize_t n = ::readlinkat(dir, name.c_str(), buf.data(), buf.size());
    if (n < 0) return errno_error(errno);
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    if (buf.size() >= 65536) return fail("link target too long");
    buf.resize(buf.size() * 2);
  }
}

Status make_link_at(const std::string& target, int dir, const std::string& name) {
  if (::symlinkat(target.c_str(), dir, name.c_str()) != 0) return errno_error(errno);
  return {};
}

Status remove_file_at(int dir, const std::string& name) {
  // A missing entry counts as removed, so removing twice succeeds.
  if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return errno_error(errno);
  return {};
}

Status remove_dir_at(int dir, const std::string& name) {
  if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return errno_error(errno);
  return {};
}

Result<DirRoom> room_at(int dir) {
  DirRoom room;
  errno = 0;
  // fpathconf returns -1 without touching errno when there is no limit; name_max then keeps its
  // default.
  long name_max = ::fpathconf(dir, _PC_NAME_MAX);
  if (name_max > 0)
    room.name_max = static_cast<std::size_t>(name_max);
  else if (errno != 0)
    return errno_error(errno);
  struct statvfs st {};
  if (::fstatvfs(dir, &st) != 0) return errno_error(errno);
  // The fragment size is the unit that the block counts use; f_bsize is the fallback when it is
  // zero.
  std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  room.block = unit;
  // A file system that counts no blocks (or no entries) keeps no limit it tells.
  if (st.f_blocks != 0 && unit != 0) room.free_bytes = static_cast<std::uint64_t>(st.f_bavail) * unit;
  if (st.f_files != 0) room.free_entries = static_cast<std::uint64_t>(st.f_favail);
  return room;
}

Status can_write_dir(int dir) {
  // Checks against the effective IDs; creating entries needs both write and search permission.
  if (::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) return errno_error(errno);
  return {};
}

Status exchange_at(int dir, const std::string& a, const std::string& b) {
  // Both names must exist, and they swap in one step, so neither is ever missing.
  if (::renameat2(dir, a.c_str(), dir, b.c_str(), RENAME_EXCHANGE) != 0) return errno_error(errno);
  return {};
}

Status set_modified(int fd, std::int64_t modified_ns) {
  // The access time is left as it is; for example, 1'500'000'000 ns becomes {1, 500'000'000}.
  struct timespec times[2] = {{0, UTIME_OMIT}, {modified_ns / 1'000'000'000, modified_ns % 1'000'000'000}};
  if (::futimens(fd, times) != 0) return errno_error(errno);
  return {};
}

Result<bool> same_contents(int a, int b) {
  std::vector<char> one(65536), two(65536);
  for (;;) {
    // Files are compared chunk by chunk, each chunk of a matched by the same count from b.
    long n = read_some(a, one.data(), one.size());
    if (n < 0) return errno_error(errno);
    // The other file's bytes up to the same count, or its end.
    long got = 0;
    while (got < n) {
      long m = read_some(b, two.data() + got, static_cast<std::size_t>(n - got));
      if (m < 0) return errno_error(errno);
      // b ends before a does, so the contents differ.
      if (m == 0) return false;
      got += m;
    }
    if (n == 0) {
      // a is at its end, so the files match only if b has no byte left; for example, a with 3
      // bytes and b with 4 gives false here.
      long m = read_some(b, two.data(), 1);
      if (m < 0) return errno_error(errno);
      return m == 0;
    }
    if (std::memcmp(one.data(), two.data(), static_cast<std::size_t>(n)) != 0) return false;
  }
}

Status copy_contents(int from, int to) {
  std::vector<char> buf(65536);
  for (;;) {
    // Copies until the source reports end of file, retrying short writes through write_all.
    long n = read_some(from, buf.data(), buf.size());
    if (n < 0) return errno_error(errno);
    if (n == 0) return {};
    PELK_TRY(write_all(to, std::string_view(buf.data(), static_cast<std::size_t>(n))));
  }
}

}  // namespace pelk::os
