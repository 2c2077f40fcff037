// Ending a process with all its descendants: its process group, then every
// descendant found in /proc (those that left the group included).
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <unordered_map>
#include <vector>

#include "os/os.hpp"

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

// Every process below `root`, found from the parent links in /proc.
std::vector<int> descendants_of(int root) {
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
  std::vector<int> out;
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
      for (int o : out) seen = seen || o == c;
      if (seen) continue;
      out.push_back(c);
      todo.push_back(c);
    }
  }
  return out;
}

}  // namespace

void kill_process_tree(int pid) {
  const int self = static_cast<int>(::getpid());
  if (pid <= 1 || pid == self) return;
  const int own_group = static_cast<int>(::getpgrp());

  // Listed before any signal: a killed parent's children get a new parent.
  std::vector<int> below = descendants_of(pid);

  if (static_cast<int>(::getpgid(pid)) == pid && pid != own_group) ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  for (int d : below)
    if (d > 1 && d != self) ::kill(d, SIGKILL);
}

}  // namespace pelk::os
