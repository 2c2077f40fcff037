// Ending a process with all its descendants: its process group, then every
// descendant found in /proc (those that left the group included), then every
// process that carries the job's marker in its environment (those that left
// the tree by a double fork included). Those found in /proc are signalled
// through process handles, so a pid reused meanwhile is never hit.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <charconv>
#include <unordered_map>
#include <vector>

#include "os/os.hpp"
#include "os/posix_pidfd.hpp"

namespace pelk::os {

namespace {

// The parent pid from the text of /proc/PID/stat. The command name (field 2)
// is in parentheses and may hold spaces and parentheses itself, so the fields
// are read after the last ')': " state ppid ...".
std::optional<int> parent_from_stat(std::string_view stat) {
  auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // Skip " S " (the state), then read the number.
  std::size_t i = 0;
  while (i < rest.size() && rest[i] == ' ') ++i;
  while (i < rest.size() && rest[i] != ' ') ++i;
  while (i < rest.size() && rest[i] == ' ') ++i;
  int ppid = 0;
  auto [p, ec] = std::from_chars(rest.data() + i, rest.data() + rest.size(), ppid);
  if (ec != std::errc() || p == rest.data() + i) return std::nullopt;
  return ppid;
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

struct Below {
  int pid;
  int parent;  // as the walk saw it
};

// Every process below `root`, found from the parent links in /proc, each with
// the parent it had then.
std::vector<Below> descendants_of(int root) {
  std::unordered_map<int, std::vector<int>> children;
  auto entries = list_dir("/proc");
  if (!entries) return {};
  for (const auto& name : *entries) {
    if (!all_digits(name) || name.size() > 9) continue;
    auto text = read_file("/proc/" + name + "/stat", 4096, false);
    if (!text) continue;  // gone meanwhile
    auto ppid = parent_from_stat(*text);
    if (!ppid) continue;
    children[*ppid].push_back(std::stoi(name));
  }
  std::vector<Below> out;
  std::vector<int> todo{root};
  while (!todo.empty()) {
    int p = todo.back();
    todo.pop_back();
    auto it = children.find(p);
    if (it == children.end()) continue;
    for (int c : it->second) {
      // A cycle cannot happen in a snapshot of a tree, but a racy read could
      // show a reused pid: never visit the same one twice.
      bool seen = c == root;
      for (const Below& o : out) seen = seen || o.pid == c;
      if (seen) continue;
      out.push_back(Below{c, p});
      todo.push_back(c);
    }
  }
  return out;
}

// A handle of each process below `root` that still has the parent the walk
// saw once its handle is open: one that ended and whose pid went to another
// process meanwhile is left out.
std::vector<UniqueFd> descendant_handles(int root) {
  const int self = static_cast<int>(::getpid());
  std::vector<UniqueFd> out;
  for (const Below& b : descendants_of(root)) {
    if (b.pid <= 1 || b.pid == self) continue;
    UniqueFd handle = open_pidfd(b.pid);
    if (!handle) continue;
    auto stat = read_file("/proc/" + std::to_string(b.pid) + "/stat", 4096, false);
    if (!stat || parent_from_stat(*stat) != b.parent) continue;
    out.push_back(std::move(handle));
  }
  return out;
}

// An environment larger than this is not searched further: a marker is put
// first in a job's environment.
constexpr std::size_t kEnvironRead = std::size_t{1} << 20;

// Whether the NUL-separated environment text holds an entry that equals
// `marker`.
bool holds_entry(std::string_view environ_text, std::string_view marker) {
  std::size_t at = 0;
  while (at < environ_text.size()) {
    std::size_t end = environ_text.find('\0', at);
    if (end == std::string_view::npos) end = environ_text.size();
    std::string_view entry = environ_text.substr(at, end - at);
    if (entry == marker) return true;
    at = end + 1;
  }
  return false;
}

// Up to kEnvironRead bytes of the environment of `pid` read through /proc;
// none when it cannot be opened (another user's process, or gone).
std::optional<std::string> environ_of(int pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/environ";
  int raw;
  do raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (raw < 0 && errno == EINTR);
  if (raw < 0) return std::nullopt;
  UniqueFd fd(raw);
  std::string out;
  char buf[16384];
  while (out.size() < kEnvironRead) {
    long n = read_some(fd.get(), buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Whether the process can still show an environment: not a zombie and not
// a kernel thread (neither has one), and not gone.
bool may_show_environ(int pid) {
  constexpr unsigned long kKernelThread = 0x00200000;  // PF_KTHREAD
  auto stat = read_file("/proc/" + std::to_string(pid) + "/stat", 4096, false);
  if (!stat) return false;
  auto close = stat->rfind(')');
  if (close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] == 'Z') return false;
  // Fields after the name: state, ppid, pgrp, session, tty, tpgid, flags.
  std::string_view rest = std::string_view(*stat).substr(close + 2);
  for (int field = 0; field < 6; ++field) {
    std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) return false;
    rest.remove_prefix(space + 1);
  }
  unsigned long flags = 0;
  std::from_chars(rest.data(), rest.data() + rest.size(), flags);
  return (flags & kKernelThread) == 0;
}

// The environment, read again while it shows none: a process in the middle
// of exec has its new memory but not yet its environment for a moment.
std::string environ_of_settled(int pid) {
  std::optional<std::string> env = environ_of(pid);
  for (int i = 0; i < 20 && env && env->empty() && may_show_environ(pid); ++i) {
    ::usleep(1000);
    env = environ_of(pid);
  }
  return env.value_or(std::string());
}

// Every process of ours (other than this one) whose environment matches,
// each killed through a handle opened before its environment is read: the
// handle names one process for good, so a pid that was reused in between is
// read and signalled as the new process it now is, never mistaken.
void kill_carrying(std::string_view marker) {
  if (marker.empty()) return;
  const int self = static_cast<int>(::getpid());
  auto entries = list_dir("/proc");
  if (!entries) return;
  for (const auto& name : *entries) {
    if (!all_digits(name) || name.size() > 9) continue;
    int pid = std::stoi(name);
    if (pid <= 1 || pid == self) continue;
    UniqueFd pidfd = open_pidfd(pid);
    if (!pidfd) continue;  // gone, or no process handles: left alone
    if (!holds_entry(environ_of_settled(pid), marker)) continue;
    kill_pidfd(pidfd);
  }
}

}  // namespace

void kill_process_tree(int pid, std::string_view marker) {
  const int self = static_cast<int>(::getpid());
  if (pid <= 1 || pid == self) return;
  const int own_group = static_cast<int>(::getpgrp());

  // Listed before any signal: a killed parent's children get a new parent.
  std::vector<UniqueFd> below = descendant_handles(pid);

  // The caller keeps `pid` unreaped, so neither it nor its group can be
  // another process's yet.
  if (static_cast<int>(::getpgid(pid)) == pid && pid != own_group) ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  for (const UniqueFd& d : below) kill_pidfd(d);
  kill_carrying(marker);
}

}  // namespace pelk::os
