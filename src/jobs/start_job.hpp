// Starting a prepared job: a terminal window for terminal agents, else a
// hidden process with its log, two reader threads and a detached waiter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/project.hpp"
#include "jobs/job.hpp"
#include "state/app_state.hpp"
#include "state/job_host.hpp"

namespace pelk {

// Takes the job over and records it in the registry, newest first; never
// fails towards the caller: a failure ends in the job's output and status.
// Runs on the caller's thread and holds the registry lock only for the insert
// and for recording the process id.
void start_job(const JobHost& host, Job job);
void start_job(AppState& state, Job job);

// A stream job's command line mentions "stream-json" anywhere.
bool is_stream_command(std::string_view command);

// `base` (NAME=value texts) with every PATH, PELK_PROMPT and PELK_PROJECT entry
// replaced by one of each, and no PELK_JOB entry; with a `marker` (the job's
// PELK_JOB entry), that first.
std::vector<std::string> job_environment(const std::vector<std::string>& base, const std::string& path,
                                         const std::string& prompt, const std::string& project_path,
                                         std::string_view marker = {});

// The folder texts cut from a stream job's tool summaries: `dir`, then its
// canonical form when it has one, each ending in "/".
std::vector<std::string> stream_prefixes(const std::string& dir);

// The notice a started job sends: "<title lower> is cooking" and
// "<project> · <agent>[ · own worktree] · watch it on the jobs ring".
std::string cooking_title(const Job& job);
std::string cooking_body(const Job& job);

}  // namespace pelk
