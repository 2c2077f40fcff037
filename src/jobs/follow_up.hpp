// Follow-up steps: a finished job hands its next step its project, agents,
// capture and worktree, and the rest of its list.
#pragma once

#include "config/recipe.hpp"
#include "jobs/job.hpp"
#include "state/app_state.hpp"
#include "state/job_host.hpp"

namespace pelk {

// Launches `step` for the finished job: same project, agent table and capture,
// in the job's worktree when it has one, no ask answer, never in a race. The
// new job carries the finished job's `then` less its first step from before its
// process starts. A step that cannot be launched ends the chain.
void run_then_chain(const JobHost& host, const Job& job, Recipe step);
void run_then_chain(AppState& state, const Job& job, Recipe step);

}  // namespace pelk
