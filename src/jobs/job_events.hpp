// How jobs are announced: the `jobs` event to every page and the desktop
// notices about a job.
#pragma once

#include <string>

#include "jobs/job.hpp"
#include "shell/shell.hpp"

namespace pelk {

// Sends "jobs" with every job's view, newest first. Snapshots under the
// registry lock, then serializes and sends without it: never call it with that
// lock held. A failed send is ignored.
void emit_jobs(shell::App& app, JobRegistry& registry);

// A desktop notification about a job; its outcome is ignored.
void notify_job_event(shell::App& app, const std::string& title, const std::string& body);

}  // namespace pelk
