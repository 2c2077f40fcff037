// A capture that may not take more than it is given: for programs whose output
// or time depends on what they are asked (git diff of a checkout), the caller
// sets a size for each output and a deadline, and the process tree is ended
// when either is reached.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/os.hpp"
#include "os/posix_errno.hpp"

namespace pelk::os {

namespace {

// Milliseconds poll may wait before the deadline; -1 for none.
int poll_timeout(const std::optional<Instant>& deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - monotonic_now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

Result<BoundedOutput> run_capture_bounded(const SpawnOptions& opts, const CaptureWatch& watch,
                                          const CaptureBounds& bounds) {
  PELK_ASSIGN_OR_RETURN(auto child, spawn_process(opts));
  if (watch.started) watch.started(child.pid);
  child.stdin_fd.reset();

  BoundedOutput b;
  UniqueFd* owners[2] = {&child.stdout_fd, &child.stderr_fd};
  pollfd fds[2] = {{child.stdout_fd.get(), POLLIN, 0}, {child.stderr_fd.get(), POLLIN, 0}};
  std::string* sinks[2] = {&b.output.out, &b.output.err};
  const std::size_t limits[2] = {bounds.max_out, bounds.max_err};
  char buf[65536];
  int read_error = 0;
  bool stop = false;
  // Both streams at once: a child filling one pipe while we wait on the other
  // would never end.
  while (!stop && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
    if (bounds.deadline && monotonic_now() >= *bounds.deadline) {
      b.timed_out = stop = true;
      break;
    }
    int n = ::poll(fds, 2, poll_timeout(bounds.deadline));
    if (n < 0 && errno != EINTR) {
      read_error = errno;
      break;
    }
    for (int i = 0; n > 0 && i < 2 && !stop; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got < 0) read_error = errno;
        owners[i]->reset();
        fds[i].fd = -1;
        continue;
      }
      std::size_t room = limits[i] - std::min(limits[i], sinks[i]->size());
      sinks[i]->append(buf, std::min(room, static_cast<std::size_t>(got)));
      if (static_cast<std::size_t>(got) > room) b.cut = stop = true;
    }
  }
  // Cut short: nothing more is read, so whatever still writes is ended.
  if (stop) kill_process_tree(child.pid);
  owners[0]->reset();
  owners[1]->reset();

  auto code = wait_exit_keep(child.pid);
  if (watch.ending) watch.ending(child.pid);
  reap(child.pid);
  PELK_TRY(code);
  if (read_error != 0 && !stop) return errno_error(read_error);
  b.output.code = *code;
  return b;
}

}  // namespace pelk::os
