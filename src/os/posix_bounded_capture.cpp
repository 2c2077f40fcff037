// Capturing a program's two outputs: until the program itself has exited (a
// process it left behind, such as a hook's background job, may hold the pipes
// for hours), and for programs whose output or time depends on what they are
// asked (git diff of a checkout), no more than a size for each output and a
// deadline, the process tree ended when either is reached.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "os/os.hpp"
#include "os/posix_errno.hpp"
#include "os/posix_pidfd.hpp"

namespace pelk::os {

namespace {

// Without process handles, how often a capture asks whether its child has
// ended; once it has, how long what still holds its pipes may keep us.
constexpr int kExitPollMs = 20;
constexpr auto kDrainAfterExit = std::chrono::milliseconds(500);

// A child's two output pipes, read into their texts as output comes, each
// text up to its size; what comes past it marks the reads cut.
class PipeReads {
 public:
  PipeReads(UniqueFd& out, UniqueFd& err, std::string& out_text, std::string& err_text, const CaptureBounds& b)
      : owners_{&out, &err}, sinks_{&out_text, &err_text}, limits_{b.max_out, b.max_err} {}

  bool open() const { return owners_[0]->valid() || owners_[1]->valid(); }
  bool cut() const { return cut_; }
  int error() const { return error_; }

  // Waits up to `timeout_ms` (-1: no limit) for output, or for `exit_fd` (a
  // process handle; -1: none) to tell that its process ended, and reads what
  // came. True once the process has ended.
  bool poll_once(int exit_fd, int timeout_ms) {
    pollfd fds[3] = {{owners_[0]->get(), POLLIN, 0}, {owners_[1]->get(), POLLIN, 0}, {exit_fd, POLLIN, 0}};
    int n = ::poll(fds, 3, timeout_ms);  // poll ignores negative descriptors
    if (n < 0) {
      if (errno == EINTR) return false;
      error_ = errno;
      close_all();
      return false;
    }
    for (int i = 0; i < 2; ++i)
      if (fds[i].fd >= 0 && fds[i].revents != 0) read_once(i);
    return fds[2].fd >= 0 && fds[2].revents != 0;
  }

  // Reads what the pipes hold now, until they are empty or at their end or
  // `until` has passed (a writer that never stops), then closes them.
  void drain(Instant until) {
    while (open() && monotonic_now() < until) {
      pollfd fds[2] = {{owners_[0]->get(), POLLIN, 0}, {owners_[1]->get(), POLLIN, 0}};
      int n = ::poll(fds, 2, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // nothing more is there
      for (int i = 0; i < 2; ++i)
        if (fds[i].fd >= 0 && fds[i].revents != 0) read_once(i);
    }
    close_all();
  }

  void close_all() {
    owners_[0]->reset();
    owners_[1]->reset();
  }

 private:
  void read_once(int i) {
    char buf[65536];
    ssize_t got = ::read(owners_[i]->get(), buf, sizeof buf);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) {
      if (got < 0) error_ = errno;
      owners_[i]->reset();
      return;
    }
    std::size_t room = limits_[i] - std::min(limits_[i], sinks_[i]->size());
    sinks_[i]->append(buf, std::min(room, static_cast<std::size_t>(got)));
    if (static_cast<std::size_t>(got) > room) cut_ = true;
  }

  UniqueFd* owners_[2];
  std::string* sinks_[2];
  std::size_t limits_[2];
  bool cut_ = false;
  int error_ = 0;
};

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
  child.stdin_fd.reset();  // nothing to say to it

  BoundedOutput b;
  PipeReads reads(child.stdout_fd, child.stderr_fd, b.output.out, b.output.err, bounds);
  // The child stays unreaped until the end of this call: the handle names it.
  UniqueFd exited = open_pidfd(child.pid);
  // Both streams at once (a child filling one pipe while we wait on the other
  // would never end), and the child's exit beside them.
  bool ended = false;
  while (reads.open() && !ended && !reads.cut()) {
    if (bounds.deadline && monotonic_now() >= *bounds.deadline) {
      b.timed_out = true;
      break;
    }
    int timeout = poll_timeout(bounds.deadline);
    if (!exited) timeout = timeout < 0 ? kExitPollMs : std::min(timeout, kExitPollMs);
    ended = reads.poll_once(exited.get(), timeout);
    if (!exited && !ended) {
      auto done = exit_code_if_done(child.pid);
      ended = !done || done->has_value();
    }
  }
  // Cut short: nothing more is read, so whatever still writes is ended.
  // Otherwise what it wrote before it ended is in the pipes already.
  bool stopped = b.timed_out || reads.cut();
  if (stopped)
    kill_process_tree(child.pid);
  else
    reads.drain(monotonic_now() + kDrainAfterExit);
  reads.close_all();
  b.cut = reads.cut();

  auto code = wait_exit_keep(child.pid);
  if (watch.ending) watch.ending(child.pid);
  reap(child.pid);
  PELK_TRY(code);
  if (reads.error() != 0 && !stopped) return errno_error(reads.error());
  b.output.code = *code;
  return b;
}

}  // namespace pelk::os
