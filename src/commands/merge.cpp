// Taking a job's worktree into the checkout as a squash merge: the changes end
// up staged and uncommitted, and the worktree and its branch are thrown away.
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "commands/worktree_actions.hpp"
#include "jobs/carry_outputs.hpp"
#include "jobs/git.hpp"
#include "jobs/nested_repos.hpp"
#include "jobs/submodule_commits.hpp"
#include "jobs/uncommitted.hpp"
#include "jobs/worktree.hpp"
#include "os/os.hpp"
#include "page_records/find_job.hpp"

namespace pelk {

namespace {

// Whether the index of the checkout holds unmerged entries. A git that
// cannot tell counts as none, so nothing is reset on a guess.
bool has_unmerged_entries(const std::string& repo) {
  GitResult r = run_git({"ls-files", "-u"}, repo);
  return r.ok && !r.text.empty();
}

// Commits what the job left behind. Fails when some of it stays uncommitted
// (naming it where the commit itself went through: what git add cannot take,
// such as a submodule's own changes): removing the worktree would lose it. A
// folder that is gone holds nothing to lose; its branch is merged as it
// stands.
Status commit_leftovers(const Job& job) {
  const Worktree& wt = *job.worktree;
  if (!os::is_dir(wt.path)) return {};
  WorktreeCommit done = commit_worktree(wt, "pelk: " + job.title);
  if (done.failure) return fail(kUncommittedWork);
  Result<std::vector<std::string>> left = uncommitted_changes(wt.path);
  if (!left) return fail(left.error() + ", so nothing was merged");
  if (left->empty()) return {};
  for (std::string& path : *left) path = to_valid_utf8(path);
  return fail(std::string(kUncommittedWork) + ": " + few_named(*left));
}

// The job's own changes, its base commit to its branch, applied to the index
// and files of a checkout that no longer descends from that base (the user
// switched branches): a squash merge would bring the other branch's commits
// along. git apply is all or nothing, so a failure leaves the checkout as it
// was.
Status apply_own_changes(const Worktree& wt) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path patch = fs::temp_directory_path(ec) / ("pelk-merge-" + simple(os::new_uuid()) + ".patch");
  // The user's diff settings (prefixes, colour, an external or converting
  // diff, a relative one, hidden submodules or submodules shown as a log or
  // a diff of their own, lines of context, which git apply needs) must not
  // shape the patch...
  GitResult diff = run_git({"diff", "--binary", "--full-index", "--unified=3", "--no-color", "--no-ext-diff",
                            "--no-textconv", "--no-relative", "--src-prefix=a/", "--dst-prefix=b/",
                            "--ignore-submodules=none", "--submodule=short", "--output=" + patch.string(), wt.base,
                            wt.branch},
                           wt.repo);
  Status result;
  if (!diff.ok) {
    result = fail("git couldn't tell the job's changes: " + trim(diff.text));
  } else if (fs::file_size(patch, ec) > 0 && !ec) {
    // Nor may apply.whitespace change the job's lines, or refuse them.
    GitResult applied = run_git({"apply", "--index", "--whitespace=nowarn", "--", patch.string()}, wt.repo);
    if (!applied.ok)
      result = fail("its changes don't apply cleanly to the branch checked out now, so nothing was merged: " +
                    trim(applied.text));
  }
  fs::remove(patch, ec);
  return result;
}

MergeOutcome failed(std::string text) { return MergeOutcome{MergeOutcome::Kind::Failed, std::move(text)}; }

// The paths with unmerged entries in the checkout's index, as the user reads
// them.
std::vector<std::string> unmerged_paths(const std::string& repo) {
  std::vector<std::string> paths;
  if (std::optional<std::string> listed = git_stdout({"diff", "--name-only", "-z", "--diff-filter=U"}, repo))
    for (std::string_view path : nul_fields(*listed)) paths.push_back(to_valid_utf8(path));
  return paths;
}

// Squash-merges the branch into the checkout, undoing what a failed merge
// left behind.
Status squash_merge(const Worktree& wt) {
  // A merge or rebase of the user's own that is in the middle of its
  // conflicts is never touched: git refuses the squash then, and neither the
  // abort (which would end the user's merge) nor the reset may follow.
  bool unmerged_before = has_unmerged_entries(wt.repo);
  bool merging_before = run_git({"rev-parse", "-q", "--verify", "MERGE_HEAD"}, wt.repo).ok;
  // The user's merge settings must not change what the squash does: one that
  // forbids it or all but a fast-forward, one that wants signed commits (the job's never are),
  // one that stashes the user's edits away, one that stages a recorded
  // resolution of a conflict, which is then no longer put back.
  GitResult merged = run_git({"merge", "--squash", "--ff", "--no-verify-signatures", "--no-autostash",
                              "--no-rerere-autoupdate", "--", wt.branch},
                             wt.repo);
  if (merged.ok) return {};
  if (!merging_before) run_git_or_log("merge", {"merge", "--abort"}, wt.repo);
  std::string told = is_blank(merged.text) ? std::string(kMergeConflict) : merged.text;
  if (unmerged_before || !has_unmerged_entries(wt.repo)) return fail(told);
  // A squash merge writes no MERGE_HEAD, so the abort cannot undo it: put
  // back what the conflicted merge wrote. Only the merge's own entries are
  // unmerged here, and git starts a merge that can conflict only on an index
  // without staged changes, so this keeps every change of the user.
  std::vector<std::string> conflicts = unmerged_paths(wt.repo);
  run_git_or_log("merge", {"reset", "--merge"}, wt.repo);
  // git's text asks for the conflicts to be fixed; once they are put back,
  // there are none to fix.
  if (has_unmerged_entries(wt.repo)) return fail(told);
  std::string text = kMergeConflictUndone;
  if (!conflicts.empty()) text += ": " + few_named(conflicts, kConflictsNamed);
  return fail(text);
}

// A failure after the outputs were carried: the carry is taken back, and
// what could not be is told after the failure's own text.
MergeOutcome failed_after_carry(std::string text, CarriedOutputs& carried) {
  if (Status back = take_back_carry(carried); !back) text += (text.ends_with('\n') ? "" : "\n") + back.error();
  return failed(std::move(text));
}

}  // namespace

MergeOutcome merge_job(shell::App& app, JobRegistry& registry, const Uuid& id) {
  std::optional<Job> job = find_job(registry, id);
  if (!job || !job->worktree || job->settled) return MergeOutcome{};
  const Worktree& wt = *job->worktree;
  if (std::optional<std::string> held = worktree_held(registry, id, true)) return failed(*held);

  if (auto nested = nested_repository_refusal(wt)) return failed(*nested);
  if (Status committed = commit_leftovers(*job); !committed) return failed(committed.error());
  // Submodule commits the merge stages must outlive the worktree; only
  // objects of the checkout's submodules change before a refusal here.
  if (Status kept = carry_submodule_commits(wt); !kept) return failed(kept.error());
  if (Status kept = keep_outputs_off_branch(wt, "pelk: " + job->title + ", outputs kept as files"); !kept)
    return failed(kept.error());
  // The outputs go over before git touches the checkout, since only the
  // carry can be taken back step by step; a merge that fails after it takes
  // it back, so the checkout's .pelk/out is as it was when the failure is
  // told.
  Result<CarriedOutputs> carried = carry_outputs(wt);
  if (!carried) return failed(carried.error());

  // A checkout still on (a descendant of) the job's base takes a squash
  // merge; one on another line of history takes only the job's own changes.
  bool on_base = run_git({"merge-base", "--is-ancestor", wt.base, "HEAD"}, wt.repo).ok;
  Status merged = on_base ? squash_merge(wt) : apply_own_changes(wt);
  if (!merged) return failed_after_carry(merged.error(), *carried);
  // Outputs an agent committed on a branch whose worktree folder is gone
  // (never taken back out of it) stay files, never staged.
  run_git_or_log("merge", {"reset", "-q", "--", kOutFolder}, wt.repo);

  return MergeOutcome{MergeOutcome::Kind::Merged, {}, clear_after_merge(app, registry, *job)};
}

}  // namespace pelk
