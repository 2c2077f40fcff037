// What each of the wheel's five rings holds: the project ring is the current
// wheel, three rings are built in (agents, git, utils), and the jobs ring is
// made from the job registry at every request: steps waiting for a yes, then
// running jobs, then finished ones, at most eight.
#pragma once

#include <vector>

#include "config/recipe.hpp"
#include "jobs/job.hpp"
#include "page_records/ring.hpp"
#include "state/app_state.hpp"

namespace pelk {

// The built-in rings, as fresh lists.
std::vector<Recipe> agents_ring();
std::vector<Recipe> git_ring();
std::vector<Recipe> utils_ring();

// The jobs ring. Takes the registry lock twice, one after the other (the jobs,
// then the pending steps), and copies only what the slices show.
std::vector<Recipe> job_slices(JobRegistry& registry);

// The recipes of a ring. The caller holds `inner` (which `inner` guards);
// the jobs ring takes the registry lock inside it.
std::vector<Recipe> ring_recipes(Ring ring, const WheelSession& inner, JobRegistry& registry);

}  // namespace pelk
