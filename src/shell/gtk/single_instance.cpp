// One running instance per user: a lock file decides who runs; the running
// instance listens on a Unix socket, and a second start hands it its command
// line and working folder and ends with code 0.
// The message is in second_start_message.hpp; the answer is "OK".
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "os/os.hpp"
#include "shell/gtk/app_impl.hpp"
#include "shell/second_start_message.hpp"

namespace pelk::shell {

namespace {

constexpr int kReadDeadlineMs = 2000;

// $XDG_RUNTIME_DIR when it is an absolute folder of ours, else /tmp/pelk-<uid>
// made private; a folder that is not ours, or open to others, is refused.
Result<std::string> runtime_dir() {
  if (auto d = os::get_env("XDG_RUNTIME_DIR"); d && !d->empty() && (*d)[0] == '/') {
    struct stat st {};
    if (stat(d->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) return *d;
  }
  std::string dir = fmt::format("/tmp/pelk-{}", getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(fmt::format("cannot create {}: {}", dir, std::strerror(errno)));
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return fail(fmt::format("{} is not a private folder of this user", dir));
  return dir;
}

// The whole message on a socket; a peer gone away is a failure, never SIGPIPE.
bool send_all(int fd, const void* p, std::size_t n) {
  auto* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t w = send(fd, c, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    c += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Reads the whole message from a client, within the size cap and the deadline.
std::optional<std::string> read_message(int fd) {
  std::string buf;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadDeadlineMs);
  char chunk[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return buf;
    buf.append(chunk, static_cast<std::size_t>(n));
    if (buf.size() > kMaxSecondStartMessage) return std::nullopt;
  }
}

sockaddr_un address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), std::min(path.size(), sizeof a.sun_path - 1));
  return a;
}

// A second start: hand the command line over, wait for the answer, end.
[[noreturn]] void hand_over(const std::string& sock, const std::vector<std::string>& argv) {
  std::string cwd = os::current_dir().ok() ? *os::current_dir() : std::string();
  std::string msg = encode_second_start(cwd, argv);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    os::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un a = address(sock);
    if (fd && connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      if (send_all(fd.get(), msg.data(), msg.size())) {
        shutdown(fd.get(), SHUT_WR);
        char ok[2];
        pollfd p{fd.get(), POLLIN, 0};
        if (poll(&p, 1, 10000) > 0 && recv(fd.get(), ok, 2, MSG_WAITALL) == 2 && ok[0] == 'O' && ok[1] == 'K') {
          fd.reset();
          os::exit_now(0);
        }
      }
    }
    fd.reset();
    // The running instance may still be starting: its socket comes soon.
    usleep(100 * 1000);
  }
  std::fputs("pelk is already running but did not answer\n", stderr);
  os::exit_now(1);
}

void serve_client(App& app, os::UniqueFd fd) {
  ucred cr{};
  socklen_t n = sizeof cr;
  if (getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cr, &n) != 0 || cr.uid != getuid()) return;
  auto msg = read_message(fd.get());
  auto decoded = msg ? decode_second_start(*msg) : std::nullopt;
  if (decoded) send_all(fd.get(), "OK", 2);
  fd.reset();
  if (!decoded) return;
  post_to_ui(app, [&app, d = std::move(*decoded)] {
    if (app.builder.on_second_instance) app.builder.on_second_instance(app, d.second, d.first);
  });
}

}  // namespace

Status claim_single_instance(App& app, const std::vector<std::string>& argv) {
  PELK_ASSIGN_OR_RETURN(auto dir, runtime_dir());
  std::string lock = dir + "/pelk.lock";
  std::string sock = dir + "/pelk.sock";
  os::UniqueFd fd(open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return fail(fmt::format("cannot open {}: {}", lock, std::strerror(errno)));
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    fd.reset();
    hand_over(sock, argv);
  }
  // We run. Whatever socket a killed instance left behind is replaced.
  app.instance.lock_fd = std::move(fd);
  unlink(sock.c_str());
  os::UniqueFd s(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s) return fail(fmt::format("cannot create a socket: {}", std::strerror(errno)));
  sockaddr_un a = address(sock);
  mode_t old = umask(077);
  int rc = bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  umask(old);
  if (rc != 0 || listen(s.get(), 16) != 0) {
    int err = errno;
    s.reset();
    return fail(fmt::format("cannot listen on {}: {}", sock, std::strerror(err)));
  }
  chmod(sock.c_str(), 0600);
  app.instance.listen_fd = std::move(s);
  app.instance.socket_path = sock;
  return {};
}

void listen_for_second_starts(App& app) {
  if (!app.instance.listen_fd) return;
  // A thread of its own: a slow or stuck client never holds up the UI.
  std::thread([&app, fd = app.instance.listen_fd.get()] {
    for (;;) {
      int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      serve_client(app, os::UniqueFd(c));
    }
  }).detach();
}

}  // namespace pelk::shell
