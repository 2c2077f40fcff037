// Jobs as the pages see them: the snapshot of the registry and its JSON form.
#pragma once

#include <string>
#include <vector>

#include "base/json.hpp"
#include "jobs/job.hpp"

namespace pelk {

// One view per job, newest first. Takes the registry lock itself: never call it
// with that lock held.
std::vector<JobView> snapshot_jobs(JobRegistry& registry);

// The view of one job (no lock; the caller holds whatever guards `job`).
JobView view_of(const Job& job);

// Appends the status as a JSON string: "running", "succeeded", "failed" or
// "inTerminal", quotes included.
void serialize_job_status(JobStatus status, std::string& out);

// Appends a compact JSON array of the views, keys in the order id, title,
// agent, project, status, word, lastStep, branch, settled, started, ended;
// "[]" for none.
void serialize_job_views(const std::vector<JobView>& views, std::string& out);

// The same as a JSON value (for records that embed the list).
Json job_views_json(const std::vector<JobView>& views);

}  // namespace pelk
