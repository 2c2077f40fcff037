// Starting processes with posix_spawn, waiting for them and capturing their
// output.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "os/log.hpp"
#include "os/os.hpp"
#include "os/posix_errno.hpp"

extern char** environ;

namespace pelk::os {

namespace {

// Both ends of a pipe, close-on-exec.
struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

Status open_pipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno_error(errno);
  p.read_end.reset(fds[0]);
  p.write_end.reset(fds[1]);
  return {};
}

// The PATH an argument list will be looked up on: the given environment's, or ours.
std::string lookup_path(const SpawnOptions& opts) {
  if (opts.env) {
    for (const auto& kv : *opts.env)
      if (kv.rfind("PATH=", 0) == 0) return kv.substr(5);
  }
  return get_env("PATH").value_or("");
}

// The program as an absolute path: the working folder changes before exec,
// so a relative path must not be read against it.
Result<std::string> resolve_program(const SpawnOptions& opts) {
  if (opts.program.empty()) return errno_error(ENOENT);
  std::string prog;
  if (opts.program.find('/') != std::string::npos) {
    prog = opts.program;
  } else {
    auto found = find_program(opts.program, lookup_path(opts));
    if (!found) return errno_error(ENOENT);
    prog = *found;
  }
  if (prog.front() != '/') {
    PELK_ASSIGN_OR_RETURN(auto cwd, current_dir());
    prog = join(cwd, prog);
  }
  return prog;
}

// Owns a posix_spawn attribute set and file action list.
struct SpawnSetup {
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t at;
  SpawnSetup() {
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&at);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

int exit_code_of(const siginfo_t& si) {
  if (si.si_code == CLD_EXITED) return si.si_status;
  return 128 + si.si_status;
}

}  // namespace

Result<Child> spawn_process(const SpawnOptions& opts) {
  PELK_ASSIGN_OR_RETURN(auto prog, resolve_program(opts));

  Pipe in, out, err;
  if (opts.stdin_mode == Stdio::Pipe) PELK_TRY(open_pipe(in));
  if (opts.stdout_mode == Stdio::Pipe) PELK_TRY(open_pipe(out));
  if (opts.stderr_mode == Stdio::Pipe) PELK_TRY(open_pipe(err));

  SpawnSetup s;
  switch (opts.stdin_mode) {
    case Stdio::Null:
      posix_spawn_file_actions_addopen(&s.fa, 0, "/dev/null", O_RDONLY, 0);
      break;
    case Stdio::Pipe:
      posix_spawn_file_actions_adddup2(&s.fa, in.read_end.get(), 0);
      break;
    case Stdio::Inherit:
      break;
  }
  switch (opts.stdout_mode) {
    case Stdio::Null:
      posix_spawn_file_actions_addopen(&s.fa, 1, "/dev/null", O_WRONLY, 0);
      break;
    case Stdio::Pipe:
      posix_spawn_file_actions_adddup2(&s.fa, out.write_end.get(), 1);
      break;
    case Stdio::Inherit:
      break;
  }
  switch (opts.stderr_mode) {
    case Stdio::Null:
      posix_spawn_file_actions_addopen(&s.fa, 2, "/dev/null", O_WRONLY, 0);
      break;
    case Stdio::Pipe:
      posix_spawn_file_actions_adddup2(&s.fa, err.write_end.get(), 2);
      break;
    case Stdio::Inherit:
      break;
  }
  // Descriptors opened without close-on-exec (by a library) stay ours too.
  posix_spawn_file_actions_addclosefrom_np(&s.fa, 3);
  if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&s.fa, opts.cwd.c_str());

  // Ignored signals (SIGPIPE, set by some libraries) and blocked ones would
  // survive exec: the child starts with default dispositions and no mask.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&s.at, &all);
  posix_spawnattr_setsigmask(&s.at, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (opts.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&s.at, flags);

  std::vector<char*> argv;
  argv.reserve(opts.args.size() + 2);
  argv.push_back(const_cast<char*>(opts.program.c_str()));
  for (const auto& a : opts.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<char*> envp;
  char** env = environ;
  if (opts.env) {
    envp.reserve(opts.env->size() + 1);
    for (const auto& kv : *opts.env) envp.push_back(const_cast<char*>(kv.c_str()));
    envp.push_back(nullptr);
    env = envp.data();
  }

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, prog.c_str(), &s.fa, &s.at, argv.data(), env);
  // The child's ends belong to the child alone; on a failure ours go too.
  if (rc != 0) return fail(errno_error(rc).text, rc == ENOENT ? ErrorKind::NotFound : ErrorKind::Process);
  Child c;
  c.pid = pid;
  c.stdout_fd = std::move(out.read_end);
  c.stderr_fd = std::move(err.read_end);
  c.stdin_fd = std::move(in.write_end);
  return c;
}

Status spawn_detached(const SpawnOptions& opts) {
  SpawnOptions o = opts;
  o.stdin_mode = Stdio::Null;
  o.stdout_mode = Stdio::Null;
  o.stderr_mode = Stdio::Null;
  o.new_session = true;
  auto child = spawn_process(o);
  PELK_TRY(child);
  int pid = child->pid;
  try {
    std::thread([pid] { reap(pid); }).detach();
  } catch (...) {
    // No thread for the reaper: the process still runs; it stays a zombie
    // after it ends, which is harmless.
    caught_exception("reaper", o.program);
  }
  return {};
}

Result<int> wait_exit_keep(int pid) {
  siginfo_t si{};
  int r;
  do r = ::waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOWAIT);
  while (r == -1 && errno == EINTR);
  if (r == -1) return errno_error(errno);
  return exit_code_of(si);
}

Result<std::optional<int>> exit_code_if_done(int pid) {
  siginfo_t si{};
  int r;
  do r = ::waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOWAIT | WNOHANG);
  while (r == -1 && errno == EINTR);
  if (r == -1) return errno_error(errno);
  if (si.si_pid == 0) return std::optional<int>{};
  return std::optional<int>{exit_code_of(si)};
}

void reap(int pid) {
  while (::waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
  }
}

Result<Output> run_capture(const SpawnOptions& opts) { return run_capture(opts, CaptureWatch{}); }

// Unbounded: the whole of both outputs, until the process has exited
// (posix_bounded_capture.cpp reads them).
Result<Output> run_capture(const SpawnOptions& opts, const CaptureWatch& watch) {
  PELK_ASSIGN_OR_RETURN(BoundedOutput b, run_capture_bounded(opts, watch, CaptureBounds{}));
  return std::move(b.output);
}

}  // namespace pelk::os
