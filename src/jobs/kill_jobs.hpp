// Ending running background jobs' process trees without ever signalling a
// process that merely reuses its pid.
#pragma once

#include <cstdint>

#include "jobs/job.hpp"

namespace pelk {

// Kills the process tree of `pid` only while the registry still lists it as
// the running process of job `id`. The job's waiter keeps the process unreaped
// until it has removed that entry under the same lock, so a listed pid is
// never a recycled one. Pids outside 2..INT_MAX and our own are never touched.
// Takes the registry lock itself; the outcome is ignored.
void kill_job_tree(JobRegistry& registry, const Uuid& id, std::uint32_t pid);

// Ends the process tree of every running background job. The registry lock is
// released before any process is signalled.
void kill_all_jobs(JobRegistry& registry);

}  // namespace pelk
