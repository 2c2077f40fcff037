// What the benchmarks that run git share: git that must succeed, and a
// temporary HOME beside a committed project of many small files.
#pragma once

#include <stdlib.h>

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "config/project.hpp"
#include "jobs/git.hpp"
#include "os/os.hpp"

namespace pelk::bench {

inline void git(const std::string& dir, std::vector<std::string> args) {
  std::vector<std::string> full = {"-c", "user.name=Bench", "-c", "user.email=bench@example.com"};
  full.insert(full.end(), args.begin(), args.end());
  GitResult r = run_git(full, dir);
  if (!r.ok) throw std::runtime_error(r.text);
}

// A new folder under /tmp holding home/ (made HOME, with a git identity; the
// worktrees land there) and proj/: `files` files in folders of 100, committed.
// The folder's path; the project in `project`.
inline std::string make_repo(int files, Project& project) {
  char tmpl[] = "/tmp/pelk-bench-git-XXXXXX";
  std::string root = mkdtemp(tmpl);
  (void)os::create_dirs(root + "/home");
  os::set_env("HOME", root + "/home");
  (void)os::write_file_atomic(root + "/home/.gitconfig", "[user]\n\tname = Bench\n\temail = bench@example.com\n");
  project.path = root + "/proj";
  project.name = "proj";
  (void)os::create_dirs(project.path);
  for (int i = 0; i < files; ++i) {
    std::string dir = fmt::format("{}/d{:02}", project.path, i / 100);
    if (i % 100 == 0) (void)os::create_dirs(dir);
    (void)os::write_file_atomic(fmt::format("{}/f{:04}.txt", dir, i), fmt::format("file {}\nline two\n", i));
  }
  git(project.path, {"init", "-q", "-b", "main"});
  git(project.path, {"add", "-A"});
  git(project.path, {"commit", "-q", "-m", "init"});
  return root;
}

}  // namespace pelk::bench
