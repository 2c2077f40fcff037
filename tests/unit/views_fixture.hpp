// Small fixtures for the page records: jobs with fixed ids and times, put
// straight into the registry.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "base/uuid.hpp"
#include "jobs/job.hpp"

namespace pelk::testing_support {

inline SysTime fixed_time(int second, std::chrono::nanoseconds extra = std::chrono::nanoseconds(0)) {
  using namespace std::chrono;
  return SysTime(sys_days(year(2026) / 1 / 2) + hours(3) + minutes(4) + seconds(second) + extra);
}

// An id whose hyphenated form ends in the given digit: 00000000-0000-4000-8000-00000000000<n>.
inline Uuid fixed_id(int n) {
  return *parse_uuid("00000000-0000-4000-8000-0000000000" + std::string(n < 10 ? "0" : "") + std::to_string(n));
}

inline Job fixture_job(int n, std::string title, JobStatus status, std::string agent = "claude") {
  Job j = new_job(title, agent, Project{"/home/me/app", ProjectKind::Node, "app"}, "/home/me/app", "do it",
                  AgentSpec{"claude -p \"$PELK_PROMPT\"", AgentMode::Background});
  j.id = fixed_id(n);
  j.started = fixed_time(5, std::chrono::milliseconds(500));
  j.status = status;
  if (status != JobStatus::Running) j.ended = fixed_time(9);
  return j;
}

inline Worktree fixture_worktree(int n) {
  return Worktree{"/home/me/app", "/home/me/.pelk/worktrees/app/pelk-fix-00000" + std::to_string(n),
                  "pelk/fix-00000" + std::to_string(n), "abc123"};
}

// Appends at the end: jobs are listed newest first, so add the newest first.
inline void add_job(JobRegistry& registry, Job job) {
  registry.with_jobs([&](JobTable& t) { t.jobs.push_back(std::move(job)); });
}

}  // namespace pelk::testing_support
