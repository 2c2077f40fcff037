// Ending running background jobs' process trees without ever signalling a
// process that merely reuses its pid.
#pragma once

#include <cstdint>

#include "jobs/job.hpp"

namespace pelk {

// Kills the process tree of `pid` only while the registry still lists it as
// the running process of job `id`. The signals go out after the registry lock
// is released; the job is marked as being signalled meanwhile, and its waiter
// keeps the process unreaped until its entry is gone and no mark is left, so a
// listed pid is never a recycled one. Pids outside 2..INT_MAX and our own are
// never touched. Takes the registry lock itself; the outcome is ignored.
// From the exit of its process on, the job no longer waits for what else
// holds its output (CaptureEnd).
void kill_job_tree(JobRegistry& registry, const Uuid& id, std::uint32_t pid);

// Ends the process tree of a running background job, and every process that
// carries its marker (its detached descendants). A listed running job
// whose process is still starting is marked and ended as soon as its pid is
// recorded. From the exit of its process on, the job no longer waits for what
// else holds its output (CaptureEnd). Takes the registry lock itself and
// signals without it.
void stop_job(JobRegistry& registry, const Uuid& id);

// Ends the process tree of every running background job, with every process
// that carries its marker (its detached descendants). What a finished job
// left running (an editor it opened, a server) is not touched. The registry
// lock is released before any process is signalled; from now on a job whose
// process is still starting is ended as it is recorded.
void kill_all_jobs(JobRegistry& registry);

}  // namespace pelk
