#include "jobs/submodule_commits.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "jobs/git.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

using namespace std::chrono_literals;

// Bounds of git's raw diff of the submodules' paths: a line each.
constexpr std::size_t kMaxDiffBytes = std::size_t{1} << 20;
constexpr auto kDiffTime = 60s;

constexpr std::string_view kNoCopy =
    "its worktree holds a commit of a submodule that isn't set up in the checkout, so nothing was merged: ";
constexpr std::string_view kNotCarried =
    "git couldn't copy a submodule's commit from its worktree into the checkout, so nothing was merged: ";

// A gitlink the merge stages: the submodule's path, the commit it named
// before (zeros for a submodule the branch adds) and the one it names.
struct Gitlink {
  std::string path;
  std::string was;
  std::string commit;
};

bool is_object_id(std::string_view text) {
  if (text.size() != 40 && text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A relative path that stays inside the repository: a path of .gitmodules
// that isn't would only make git refuse the whole question.
bool inside(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t slash = std::min(path.find('/', at), path.size());
    std::string_view part = path.substr(at, slash - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = slash + 1;
  }
  return true;
}

// The submodule paths that the .gitmodules of the base and of the branch name.
std::set<std::string> submodule_paths(const Worktree& wt) {
  std::set<std::string> paths;
  for (const std::string& commit : {wt.base, wt.branch})
    for (std::string& path : gitmodules_paths(wt.repo, commit))
      if (inside(path)) paths.insert(std::move(path));
  return paths;
}

// The gitlinks among those paths that the branch adds or changes.
Result<std::vector<Gitlink>> staged_gitlinks(const Worktree& wt, const std::set<std::string>& paths) {
  // A submodule's `ignore` setting hides its commits from git's diffs too.
  std::vector<std::string> args = {"diff-tree",    "-r",          "-z",
                                   "--no-renames", "--no-abbrev", "--ignore-submodules=none",
                                   wt.base,        wt.branch,     "--"};
  for (const std::string& path : paths) args.push_back(":(literal)" + path);
  BoundedGitResult diff = run_git_bounded(args, wt.repo, {kMaxDiffBytes, os::monotonic_now() + kDiffTime});
  if (!diff.ok)
    return fail("git couldn't tell which submodule commits it changed, so nothing was merged: " +
                    (diff.cut || diff.timed_out ? std::string("too many") : first_line(diff.err)),
                ErrorKind::Git);
  std::vector<Gitlink> links;
  for (const RawDiffEntry& e : raw_diff_entries(diff.out))
    if (e.new_mode == "160000" && is_object_id(e.new_id))
      links.push_back(Gitlink{std::string(e.path), std::string(e.old_id), std::string(e.new_id)});
  return links;
}

// The folder of a copy of the submodule at `path` under `top`: only a folder
// with a `.git` of its own, so git never answers for the repository around it.
std::optional<std::string> copy_at(const std::string& top, const std::string& path) {
  std::string folder = os::join(top, path);
  if (!os::entry_exists(os::join(folder, ".git"))) return std::nullopt;
  return folder;
}

bool holds(const std::string& folder, const std::string& commit) {
  return run_git({"cat-file", "-e", commit + "^{commit}"}, folder).ok;
}

// The submodules whose commits the refusal names, as paths from the top.
struct Missed {
  std::string no_copy, not_carried;
};

bool is_zero(std::string_view id) { return id.find_first_not_of('0') == std::string_view::npos; }

// Carries the commits of `wt`'s submodules, then of their own submodules: a
// commit a job made in a submodule's submodule is kept only in the worktree's
// copy of it, which goes with the worktree. `wt` is the top, or a submodule's
// copy in the checkout (`repo`) and in the worktree (`path`), with the
// commits it moves between. `shown_at` is its path from the top.
Status carry(const Worktree& wt, const std::string& shown_at, int depth, Missed& missed) {
  // A worktree folder that is gone holds no copy of a submodule any more.
  if (!os::is_dir(wt.path)) return {};
  std::set<std::string> paths = submodule_paths(wt);
  if (paths.empty()) return {};
  PELK_ASSIGN_OR_RETURN(std::vector<Gitlink> links, staged_gitlinks(wt, paths));
  for (const Gitlink& link : links) {
    std::optional<std::string> mine = copy_at(wt.repo, link.path);
    std::optional<std::string> its = copy_at(wt.path, link.path);
    std::string shown = shown_at + to_valid_utf8(link.path);
    if (!mine || !holds(*mine, link.commit)) {
      if (!its || !holds(*its, link.commit)) continue;  // not the worktree's to lose
      if (!mine) {
        missed.no_copy += (missed.no_copy.empty() ? "" : ", ") + shown;
        continue;
      }
      // A path as the remote: git's own transport between two repositories
      // on this machine. Protocol 2 serves a commit no branch points at. A
      // ref of its own keeps it: held by FETCH_HEAD alone, git's clean-up
      // could drop it before the checkout's copy ever checks it out.
      GitResult fetched = run_git({"-c", "protocol.version=2", "fetch", "--quiet", "--no-tags",
                                   "--no-recurse-submodules", *its, link.commit + ":refs/pelk/kept/" + link.commit},
                                  *mine);
      if (!fetched.ok || !holds(*mine, link.commit)) {
        std::string why = fetched.ok ? "the commit didn't arrive" : first_line(fetched.text);
        missed.not_carried += (missed.not_carried.empty() ? "" : ", ") + shown + (why.empty() ? "" : " (" + why + ")");
        continue;
      }
    }
    // The submodule's own submodules, between the commit it named and the
    // one it names now (one it adds is taken as it is).
    if (its && depth < kMaxSubmoduleDepth && !is_zero(link.was) && holds(*mine, link.was))
      PELK_TRY(carry(Worktree{.repo = *mine, .path = *its, .branch = link.commit, .base = link.was}, shown + "/",
                     depth + 1, missed));
  }
  return {};
}

}  // namespace

Status carry_submodule_commits(const Worktree& wt) {
  Missed missed;
  PELK_TRY(carry(wt, "", 0, missed));
  std::string refusal;
  if (!missed.no_copy.empty()) refusal = std::string(kNoCopy) + missed.no_copy;
  if (!missed.not_carried.empty())
    refusal += (refusal.empty() ? "" : "; ") + std::string(kNotCarried) + missed.not_carried;
  if (refusal.empty()) return {};
  return fail(refusal, ErrorKind::Git);
}

}  // namespace pelk
