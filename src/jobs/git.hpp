// Every git command of the program runs through run_git: git from the tool
// path, an argument list (never a shell), PATH set to the tool path,
// GIT_TERMINAL_PROMPT=0 so it never waits for a password, stdin closed, both
// outputs captured, its own session (no terminal). Blocks until git exits;
// takes no lock of the state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "os/os.hpp"

namespace pelk {

struct GitResult {
  bool ok = false;   // git started and exited with code 0
  std::string text;  // stdout then stderr, each with bad UTF-8 replaced; or the start error
};

GitResult run_git(const std::vector<std::string>& args, const std::string& folder);

// The fields of a listing git wrote with -z (each ended by a NUL), as views
// into `text`.
std::vector<std::string_view> nul_fields(std::string_view text);

// An entry of git's raw diff written with -z and without renames:
// ":<old mode> <new mode> <old id> <new id> <status>" then the path. Views
// into the listing.
struct RawDiffEntry {
  std::string_view old_mode, new_mode, old_id, new_id, status, path;
};
std::vector<RawDiffEntry> raw_diff_entries(std::string_view raw);

// The submodule paths that `commit`'s .gitmodules names (as written there),
// none when it has none or git can't read it.
std::vector<std::string> gitmodules_paths(const std::string& repo, const std::string& commit);

// The submodules checked out in the repository whose working folder is
// `folder`: the paths of the gitlinks in its index (in git's order) that are
// a folder there, reached without a link, holding a `.git`. Fails, saying
// why, when git cannot list the index.
Result<std::vector<std::string>> checked_out_submodules(const std::string& folder);

// run_git for git whose output or time depends on the repository's size (a
// diff): standard output is kept up to `max_out` bytes, and once git writes
// more, or once `deadline` passes, git is ended with whatever it started.
struct GitBounds {
  std::size_t max_out = 0;
  os::Instant deadline;
};
struct BoundedGitResult {
  bool ok = false;         // git ran to its end and exited with code 0
  std::string out;         // standard output as git wrote it, at most max_out bytes
  std::string err;         // standard error with bad UTF-8 replaced; or the start error
  bool cut = false;        // git wrote more than the bounds keep
  bool timed_out = false;  // the deadline came first
};
BoundedGitResult run_git_bounded(const std::vector<std::string>& args, const std::string& folder,
                                 const GitBounds& bounds);
// The bounds of a git listing that may name every file of a repository
// (some hundred thousand of them, a line each), from now on.
GitBounds listing_bounds();
// How deep submodules of submodules are looked into.
inline constexpr int kMaxSubmoduleDepth = 8;

// Why a bounded git gave no answer, in a few words: it wrote too much, took
// too long, or git's own first line.
std::string bounded_failure(const BoundedGitResult& r);

// run_git for a step the caller goes on without: a failure is logged under
// `where` with git's own words, and that is all.
void run_git_or_log(std::string_view where, const std::vector<std::string>& args, const std::string& folder);

// The trimmed standard output of a two-argument git question, when git
// succeeded and it is not blank; what git writes to standard error is left out.
std::optional<std::string> git_output(const std::string& arg1, const std::string& arg2, const std::string& folder);

// git's standard output, whole and untrimmed, when git succeeded; none
// otherwise. For listings (-z) that a warning on standard error must not
// spoil.
std::optional<std::string> git_stdout(const std::vector<std::string>& args, const std::string& folder);

// For quitting: making one ends every git process running then, with the
// hooks it runs; while one lives, every git command refuses to start ("pelk
// is quitting").
class EndGit {
 public:
  EndGit();
  ~EndGit();
  EndGit(const EndGit&) = delete;
  EndGit& operator=(const EndGit&) = delete;
};

// The environment git runs with: `base` (NAME=value texts) with every PATH
// and GIT_TERMINAL_PROMPT entry replaced by one of each.
std::vector<std::string> git_environment(const std::vector<std::string>& base, const std::string& path);

}  // namespace pelk
