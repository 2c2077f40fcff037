// The quit signals: a handler that only writes the signal's number to a pipe
// (write(2) is safe in a handler), and a thread that reads it and runs the
// program's reaction outside any handler.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "os/os.hpp"
#include "os/posix_errno.hpp"

namespace pelk::os {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr unsigned char kStopWatch = 0;  // no signal has the number 0

std::atomic<int> g_signal_pipe{-1};

extern "C" void on_quit_signal(int sig) {
  int saved = errno;
  int fd = g_signal_pipe.load();
  if (fd >= 0) {
    auto byte = static_cast<unsigned char>(sig);
    // The pipe does not block: a flood of signals drops what does not fit.
    (void)!::write(fd, &byte, 1);
  }
  errno = saved;
}

void set_handlers(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kQuitSignals) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

SignalWatch::~SignalWatch() {
  set_handlers(SIG_DFL);
  g_signal_pipe.store(-1);
  if (write_end_) (void)write_all(write_end_.get(), std::string_view(reinterpret_cast<const char*>(&kStopWatch), 1));
  thread_.join();
}

Result<std::unique_ptr<SignalWatch>> watch_quit_signals(std::function<void(int)> on_signal) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno_error(errno);
  UniqueFd read_end(fds[0]);
  auto watch = std::make_unique<SignalWatch>();
  watch->write_end_.reset(fds[1]);
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);

  auto reader = std::make_shared<UniqueFd>(std::move(read_end));
  Result<Thread> thread = start_thread("pelk-signals", std::size_t{256} << 10, [reader, on_signal] {
    for (;;) {
      unsigned char byte = kStopWatch;
      long n = read_some(reader->get(), reinterpret_cast<char*>(&byte), 1);
      if (n <= 0 || byte == kStopWatch) return;
      on_signal(byte);
    }
  });
  PELK_ASSIGN_OR_RETURN(watch->thread_, std::move(thread));
  g_signal_pipe.store(fds[1]);
  set_handlers(on_quit_signal);
  return watch;
}

}  // namespace pelk::os
