// Folders and path texts: creating folder chains (private ones too), kinds of entries, listings,
// canonical forms and joins.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "os/os.hpp"
#include "os/posix_errno.hpp"

namespace pelk::os {

Status create_dirs(const std::string& path) {
  if (path.empty()) return errno_error(ENOENT);
  auto is_folder = [](const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  // Each prefix that ends before a "/", then the whole path, shortest first.
  std::size_t pos = 0;
  // For "/a/b", the first prefix is empty and skipped, then "/a" is made, then "/a/b"; stat
  // follows links, so a link to a folder counts as a folder.
  for (;;) {
    std::size_t slash = path.find('/', pos);
    bool last = slash == std::string::npos;
    std::string prefix = last ? path : path.substr(0, slash);
    if (!prefix.empty() && !is_folder(prefix)) {
      if (::mkdir(prefix.c_str(), 0777) != 0) {
        int err = errno;
        // Someone else may have made it meanwhile.
        if (!(err == EEXIST && is_folder(prefix))) return errno_error(err);
      }
    }
    if (last) break;
    pos = slash + 1;
  }
  return {};
}

Status create_private_dir(const std::string& path) {
  if (is_dir(path)) return {};
  std::string parent = path;
  while (!parent.empty() && parent.back() == '/') parent.pop_back();
  auto slash = parent.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    // Parents get the default 0777 minus the umask; only the last folder is made 0700.
    if (Status s = create_dirs(parent.substr(0, slash)); !s) return s;
  }
  // An entry that already exists counts as success.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno_error(errno);
  return {};
}

Status create_dirs_below(const std::string& base, std::string_view below) {
  if (::access(base.c_str(), F_OK) != 0 && errno == ENOENT) {
    // The base is the caller's own folder (a project, a job's folder): made
    // with its parents as any folder the user names.
    if (Status made = create_dirs(base); !made) return made;
  }
  // Every folder below the base is opened without following links, so a link in `below` fails
  // instead of being entered.
  PELK_TRY(open_dir_below(base, below, true));
  return {};
}

Kind kind_of(const std::string& path) {
  struct stat st {};
  // Follows links, so a dangling link is Missing; entry_exists uses lstat and counts it.
  if (::stat(path.c_str(), &st) != 0) return Kind::Missing;
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISDIR(st.st_mode)) return Kind::Dir;
  return Kind::Other;
}

bool exists(const std::string& path) { return kind_of(path) != Kind::Missing; }
bool is_dir(const std::string& path) { return kind_of(path) == Kind::Dir; }
bool is_file(const std::string& path) { return kind_of(path) == Kind::File; }

Result<std::vector<std::string>> list_dir(const std::string& path) {
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return errno_error(errno);
  return list_dir_at(dir.get());
}

Result<bool> any_entry_named(const std::string& path, const std::function<bool(std::string_view)>& matches) {
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return errno_error(errno);
  bool found = false;
  PELK_TRY(each_entry_at(dir.get(), [&](std::string_view name) {
    found = matches(name);
    // Stops at the first name that matches.
    return !found;
  }));
  return found;
}

Result<EntryStamp> stamp_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno_error(errno);
  auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  return EntryStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), ns(st.st_mtim),
                    ns(st.st_ctim)};
}

bool entry_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

Result<std::string> canonical(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return errno_error(errno);
  std::string out(real);
  std::free(real);
  return out;
}

Result<std::string> current_dir() {
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return errno_error(errno);
  std::string out(cwd);
  std::free(cwd);
  return out;
}

std::string join(std::string_view base, std::string_view rest) {
  // An empty base gives rest unchanged; otherwise exactly one slash joins them, as join("a/",
  // "/b") gives "a/b" and join("/", "x") gives "/x".
  if (base.empty()) return std::string(rest);
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  std::string out;
  out.reserve(base.size() + 1 + rest.size());
  out.append(base);
  out += '/';
  out.append(rest);
  return out;
}

}  // namespace pelk::os
