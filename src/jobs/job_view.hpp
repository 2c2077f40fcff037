// Jobs as the pages see them: the snapshot of the registry and its JSON form,
// and the written records kept between writes of the list.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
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

// Appends one view's JSON object, as serialize_job_views writes it.
void serialize_job_view(const JobView& v, std::string& out);

// The written list kept between writes: the pages fetch the whole list again
// whenever any job changes, and most jobs (every finished one) have not.
// Under the registry lock each job is compared with the view its record was
// written from, and only the views that changed are copied; outside it those
// are written again and the list is a join of the records. The records are
// keyed by job id and checked field by field, so one writer serves any
// registry; records of jobs no longer listed are dropped.
class JobRecords {
 public:
  // Appends the list, exactly as serialize_job_views(snapshot_jobs(registry))
  // would. Returns the list's version, which changes whenever the list differs
  // from the one the previous call wrote. Takes its own lock, then the
  // registry's: never call it with the registry lock held.
  std::uint64_t write(JobRegistry& registry, std::string& out);

 private:
  struct Uuid16 {
    std::size_t operator()(const Uuid& u) const noexcept;
  };
  struct Record {
    JobView view;
    std::string json;
    std::uint64_t pass = 0;  // the last write that listed it
  };

  std::mutex lock_;
  std::unordered_map<Uuid, Record, Uuid16> records_;
  std::vector<const Record*> order_;  // the previous write's list
  std::deque<Record> repeats_;        // a second job with a listed id (this write only)
  std::uint64_t pass_ = 0, version_ = 0;
};

// The program's one writer of the list.
JobRecords& job_records();

}  // namespace pelk
