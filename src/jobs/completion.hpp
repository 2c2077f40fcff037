// The end of a background job: its waiter collects the exit code and the last
// unfinished output, and finish_job records the end, commits the worktree and
// decides what follows (the next step, a question, the race's end, or the
// served or flopped notice).
#pragma once

#include <cstdint>
#include <memory>

#include "base/uuid.hpp"
#include "jobs/job_log.hpp"
#include "jobs/output_capture.hpp"
#include "os/os.hpp"
#include "state/job_host.hpp"

namespace pelk {

// What a job's waiter is given when its process has started.
struct JobProcess {
  JobHost host;
  Uuid id;
  int pid = -1;
  os::Thread out_reader;  // joined by the waiter
  os::Thread err_reader;
  std::shared_ptr<JobStream> stream;
  std::shared_ptr<LogFile> log;
};

// The waiter's work: waits for the exit without reaping, joins the readers,
// flushes what the pipes still hold, calls finish_job, and only then reaps the
// process (once no stop or quit is still signalling it), so its pid is never
// reused while it is listed in `running` or being signalled. The readers end
// with their pipes, or, once stop or quit has asked the job to end, soon after
// the exit (the exit is told to the job's CaptureEnd here).
void wait_job(JobProcess process) noexcept;

// Records the end of a job and starts what follows. Removes the job's
// `running` entry even when the job is no longer listed; a job that is not
// listed is not announced. Call it without the registry lock.
void finish_job(const JobHost& host, const Uuid& id, bool ok, std::int32_t exit_code);

}  // namespace pelk
