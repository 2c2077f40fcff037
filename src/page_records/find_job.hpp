// Looking a job up by its id, for the commands that act on one job.
#pragma once

#include <optional>

#include "base/uuid.hpp"
#include "jobs/job.hpp"

namespace pelk {

// A copy of the listed job with that id (newest first, the first match), taken
// under the registry lock; none when no job has it. The copy leaves the output
// out (read it with job_output_text); callers that need less copy less, with
// the registry's own projections. Never call with that lock held.
std::optional<Job> find_job(JobRegistry& registry, const Uuid& id);

}  // namespace pelk
