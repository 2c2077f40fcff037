// How jobs are announced: the `jobs` event to every page and the desktop
// notices about a job.
#pragma once

#include <string>

#include "jobs/job.hpp"
#include "shell/shell.hpp"

namespace pelk {

// Marks the list changed: "jobs" goes out with every job's view, newest
// first, as a coalesced event (at most once a frame, the list as it is then).
// Cheap at the call: the list is written when the event goes out, from the
// kept records (JobRecords). Never call it with the registry lock held.
void emit_jobs(shell::App& app, JobRegistry& registry);

// The same for a change that may not show (a job's output was read): the event
// goes out only if the list differs from the one last sent.
void emit_jobs_if_changed(shell::App& app, JobRegistry& registry);

// A desktop notification about a job; its outcome is ignored.
void notify_job_event(shell::App& app, const std::string& title, const std::string& body);

}  // namespace pelk
