/*
 * Supplies the recipes behind each ring. The agents, git and utils rings are fixed lists built
 * fresh on each call, and the project ring is cut from the current wheel. The jobs ring is put
 * together from two short registry snapshots. Small helpers set or clear a recipe's ask and run on
 * a copy, so each list can be written as one initializer.
 */
#include "page_records/rings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "base/text.hpp"
#include "base/uuid.hpp"
#include "config/default_wheels.hpp"
#include "page_records/slice_views.hpp"

namespace pelk {

namespace {

Recipe with_ask(Recipe r, std::string ask) {
  r.ask = std::move(ask);
  return r;
}

// make_recipe always takes a run text; for ask and race this turns the empty text into no run at
// all.
Recipe without_run(Recipe r) {
  r.run.reset();
  return r;
}

// Frees a port: the listening processes of the user found with ss, each ended.
constexpr const char* kKillPort =
    "p={ask}; pids=$(ss -Htlnp \"sport = :$p\" 2>/dev/null | grep -o 'pid=[0-9]*' | cut -d= -f2 | sort -u); "
    "if [ -n \"$pids\" ]; then for x in $pids; do kill -9 \"$x\" >/dev/null 2>&1; done; echo \"freed port $p\"; "
    "else echo \"nothing on port $p\"; fi";

// Removes every worktree whose branch lies under pelk/, counting only the removals that succeed,
// then force-deletes every pelk/ branch; the echoed count covers worktrees only.
constexpr const char* kCleanWorktrees =
    "n=0; for w in $(git worktree list --porcelain | awk '/^worktree /{p=$2} /^branch refs\\/heads\\/pelk\\//{print "
    "p}'); do git worktree remove --force \"$w\" && n=$((n+1)); done; for b in $(git branch --list 'pelk/*' "
    "--format='%(refname:short)'); do git branch -D \"$b\" >/dev/null; done; echo \"cleaned $n pelk worktree(s)\"";

// What a jobs-ring slice needs of a job; copied under the registry lock so no
// output or prompt is ever copied.
struct JobEntry {
  Uuid id;
  std::string title;
  JobStatus status;
  bool in_race;
};

// Gives the icon for a job that is not running: a succeeded racer gets the flag rather than
// sparkles, and any status besides Succeeded and Failed, such as InTerminal, gets the terminal
// icon.
const char* finished_icon(const JobEntry& j) {
  switch (j.status) {
    case JobStatus::Succeeded:
      return j.in_race ? "flag.checkered" : "sparkles";
    case JobStatus::Failed:
      return "exclamationmark.triangle";
    default:
      return "terminal";
  }
}

}  // namespace

std::vector<Recipe> agents_ring() {
  // The sandbox recipe is built apart so that its worktree flag can be set before it is moved into
  // the list; the user's answer is its whole prompt.
  Recipe sandbox = with_ask(make_recipe("sandbox it", "shippingbox", "claude", "{ask}"),
                            "what should it try? (own worktree, your checkout stays clean)");
  sandbox.worktree = true;
  return {
      without_run(make_recipe("ask", "text.bubble", "ask", "")),
      with_ask(make_recipe("fix what i see", "eye", "claude",
                           "Here's a screenshot of the window I'm looking at: {screenshot}\n\n{ask}\n\n"
                           "Find the cause in this project and fix it."),
               "what's wrong in this screen?"),
      make_recipe("fix clipboard", "text.cursor", "claude",
                  "Fix this in the project. It's what I just copied:\n\n{selection}"),
      make_recipe("explain this", "lightbulb", "ghostty",
                  "Explain this in the context of this project, briefly:\n\n{selection}"),
      with_ask(without_run(make_recipe("race", "flag.checkered", "race", "")), "what should they race on?"),
      std::move(sandbox),
      with_ask(make_recipe("plan it", "map", "plan", "{ask}"), "what are we planning?"),
      make_recipe("continue", "arrow.uturn.forward", "terminal", "claude --continue"),
  };
}

std::vector<Recipe> git_ring() {
  // push is the only slice in this ring with a confirm question, so it is the only one that asks
  // before running.
  Recipe push = make_recipe("push", "arrow.up.circle", "local", "git push 2>&1");
  push.confirm = Confirm{std::string("push to the remote?")};
  return {
      make_recipe("what changed", "plus.forwardslash.minus", "pelk", "diff:tree"),
      make_recipe("commit", "checkmark.circle", "ghostty",
                  "Look at the uncommitted changes, write a good commit message (split into a few commits if it "
                  "really is several things), show me, and commit when I say ok."),
      make_recipe("pull", "arrow.down.circle", "local", "git pull --ff-only 2>&1"),
      std::move(push),
      with_ask(make_recipe("new branch", "arrow.triangle.branch", "local", "git switch -c {ask} 2>&1"), "branch name?"),
      make_recipe("stash", "tray.and.arrow.down", "local", "git stash push -u -m 'pelk stash' 2>&1"),
      make_recipe("open pr", "arrow.triangle.pull", "local", "gh pr create --web 2>&1"),
      make_recipe("uncommit", "arrow.uturn.backward.circle", "local",
                  "git reset --soft HEAD~1 2>&1 && git status --short"),
  };
}

std::vector<Recipe> utils_ring() {
  return {
      make_recipe("terminal here", "terminal", "terminal", ""),
      make_recipe("open in editor", "chevron.left.forwardslash.chevron.right", "pelk", "editor"),
      make_recipe("open folder", "folder", "pelk", "reveal"),
      make_recipe("clean worktrees", "leaf", "local", kCleanWorktrees),
      make_recipe("copy path", "doc.on.doc", "pelk", "copy-path"),
      with_ask(make_recipe("kill port", "bolt.slash", "local", kKillPort), "which port?"),
      make_recipe("edit wheel", "slider.horizontal.3", "pelk", "edit-wheel"),
  };
}

std::vector<Recipe> job_slices(JobRegistry& registry) {
  std::vector<JobEntry> jobs;
  // First pass: copies the id, title, status and race membership of each job worth showing, in
  // table order; the lock is let go before the pending steps are read.
  registry.with_jobs([&](const JobTable& t) {
    jobs.reserve(t.jobs.size());
    for (const Job& j : t.jobs) {
      // Worktree jobs that were merged or thrown away are done with.
      if (j.worktree && j.settled && j.status != JobStatus::Running) continue;
      jobs.push_back(JobEntry{j.id, j.title, j.status, j.race.has_value()});
    }
  });
  std::vector<std::pair<Uuid, std::string>> steps;  // key, the step's name
  // Second pass: the names of the waiting steps, at most kMaxSlices of them, since steps come
  // first and could fill the ring on their own.
  registry.with_jobs([&](const JobTable& t) {
    for (const auto& [key, step] : t.pending) {
      if (steps.size() == kMaxSlices) break;
      steps.emplace_back(key, step.recipe.name);
    }
  });
  std::vector<Recipe> out;
  for (const auto& [key, name] : steps) {
    // The ring fills in three tiers, and each loop returns as soon as eight slices exist. With 3
    // waiting steps, 2 running jobs and 10 finished ones, it holds the 3 steps, the 2 running jobs
    // and the first 3 finished jobs in table order.
    if (out.size() == kMaxSlices) return out;
    // A step slice is named after its step in lower case with a question mark added, so "Deploy"
    // becomes "deploy?"; its "step:" run is what build_slice_views flags as an alert.
    out.push_back(make_recipe(to_lower(name) + "?", "hand.raised", "pelk", "step:" + hyphenated(key)));
  }
  for (const JobEntry& j : jobs) {
    if (out.size() == kMaxSlices) return out;
    if (j.status == JobStatus::Running)
      out.push_back(make_recipe(to_lower(j.title), "circle.dotted", "pelk", "job:" + hyphenated(j.id)));
  }
  for (const JobEntry& j : jobs) {
    if (out.size() == kMaxSlices) return out;
    if (j.status != JobStatus::Running)
      out.push_back(make_recipe(to_lower(j.title), finished_icon(j), "pelk", "job:" + hyphenated(j.id)));
  }
  return out;
}

std::vector<Recipe> ring_recipes(Ring ring, const WheelSession& inner, JobRegistry& registry) {
  switch (ring) {
    case Ring::Project: {
      // Only the slices a ring can show; each keeps all its children.
      const auto& wheel = inner.wheel_config.wheel;
      // A wheel of 11 slices gives its first 8; a wheel of 5 gives all 5.
      return std::vector<Recipe>(wheel.begin(), wheel.begin() + std::min(wheel.size(), kMaxSlices));
    }
    case Ring::Agents:
      return agents_ring();
    case Ring::Git:
      return git_ring();
    case Ring::Utils:
      return utils_ring();
    case Ring::Jobs:
      return job_slices(registry);
  }
  // Reached only for a value outside the five enumerators.
  return {};
}

}  // namespace pelk
