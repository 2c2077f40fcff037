// Follow-up steps: a finished job hands its next step its project, agents,
// capture and worktree, and the rest of its list; a step parked for a yes is
// withdrawn once its job's worktree is merged or thrown away.
#pragma once

#include <string>
#include <vector>

#include "config/recipe.hpp"
#include "jobs/job.hpp"
#include "shell/shell.hpp"
#include "state/app_state.hpp"
#include "state/job_host.hpp"

namespace pelk {

// Launches `step` for the finished job: same project, agent table and capture,
// in the job's worktree when it has one, no ask answer, never in a race. The
// new job carries the finished job's `then` less its first step from before its
// process starts. A step that cannot be launched ends the chain.
void run_then_chain(const JobHost& host, const Job& job, Recipe step);
void run_then_chain(AppState& state, const Job& job, Recipe step);

// Takes out of `pending` every step whose job is settled: its worktree was
// merged or thrown away, so the step has nowhere left to run, and a yes to it
// finds nothing. The caller holds the registry lock, settles the jobs in the
// same hold, and announces what was taken once the lock is released.
std::vector<PendingStep> withdraw_settled_steps_locked(JobTable& table);

// One notice per withdrawn step: "<step> won't run", "its worktree is gone:
// <job> was <what>." with the step's name and the title of the job that was
// merged or yeeted, both lower-cased; "<job> was <what>; what is left of its
// worktree isn't used any more." when its folder stays on disk.
void announce_withdrawn_steps(shell::App& app, const std::vector<PendingStep>& steps, const std::string& job_title,
                              const std::string& what, bool worktree_gone = true);

}  // namespace pelk
