// Looking programs up on a search path, and our own executable.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/os.hpp"

namespace pelk::os {

namespace {

bool is_executable_file(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, and S_ISREG turns away a folder even when it has its execute bit.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> find_program(std::string_view name, std::string_view search_path) {
  if (name.empty()) return std::nullopt;
  // A name with a slash is checked as it stands, relative to the current folder, and the search
  // path is not used.
  if (name.find('/') != std::string_view::npos) {
    std::string p(name);
    if (is_executable_file(p)) return p;
    return std::nullopt;
  }
  std::size_t pos = 0;
  // The `<=` visits the entry after the last colon too: "/bin:" gives "/bin" and then an empty
  // entry, which is skipped.
  while (pos <= search_path.size()) {
    std::size_t colon = search_path.find(':', pos);
    if (colon == std::string_view::npos) colon = search_path.size();
    std::string_view dir = search_path.substr(pos, colon - pos);
    // An empty entry would mean the current folder: it is never searched.
    if (!dir.empty()) {
      std::string candidate = join(dir, name);
      if (is_executable_file(candidate)) return candidate;
    }
    pos = colon + 1;
  }
  return std::nullopt;
}

std::optional<std::string> find_program(std::string_view name) {
  auto path = get_env("PATH");
  // With PATH unset the search path is empty, so only a name with a slash can be found.
  return find_program(name, path ? std::string_view(*path) : std::string_view());
}

Result<std::string> self_exe() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return fail(std::strerror(errno));
    // readlink cuts a long target to the buffer without saying so, so a result that fills the
    // buffer is read again into one twice its size: 256, 512, 1024 bytes.
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace pelk::os
