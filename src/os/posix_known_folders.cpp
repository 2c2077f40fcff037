// The home folder and the XDG folders for configuration and data.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "os/os.hpp"

namespace pelk::os {

namespace {

// A variable counts only when it is set, not empty and starts with '/', so an empty or relative
// HOME or XDG value is passed over like an unset one.
bool absolute(const std::optional<std::string>& v) { return v && !v->empty() && v->front() == '/'; }

std::optional<std::string> passwd_home() {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // The system's hint can be -1 when it gives no bound, so the search starts at 16384 bytes.
  std::size_t size = hint > 0 ? static_cast<std::size_t>(hint) : 16384;
  for (;;) {
    std::vector<char> buf(size);
    passwd pw{};
    passwd* found = nullptr;
    int rc = ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found);
    // A buffer too small doubles and retries up to 1 MiB; an ERANGE at that size ends in the
    // failure return below.
    if (rc == ERANGE && size < (1u << 20)) {
      size *= 2;
      continue;
    }
    if (rc != 0 || !found || !pw.pw_dir || pw.pw_dir[0] == '\0') return std::nullopt;
    return std::string(pw.pw_dir);
  }
}

std::optional<std::string> home() {
  auto h = get_env("HOME");
  // The password entry of the effective user is read only when HOME is not usable.
  if (absolute(h)) return h;
  return passwd_home();
}

std::optional<std::string> xdg(const char* var, const char* fallback) {
  auto v = get_env(var);
  if (absolute(v)) return v;
  auto h = home();
  if (!h) return std::nullopt;
  // The fallback is taken below the home folder, so it fails when no home folder is found.
  return join(*h, fallback);
}

}  // namespace

std::optional<std::string> known_folder(KnownFolder which) {
  switch (which) {
    case KnownFolder::Home:
      return home();
    case KnownFolder::RoamingAppData:
      return xdg("XDG_CONFIG_HOME", ".config");
    case KnownFolder::LocalAppData:
      return xdg("XDG_DATA_HOME", ".local/share");
  }
  return std::nullopt;
}

}  // namespace pelk::os
