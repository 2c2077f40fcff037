#include "jobs/job_events.hpp"

#include "jobs/job_view.hpp"
#include "state/notify.hpp"

namespace pelk {

void emit_jobs(shell::App& app, JobRegistry& registry) {
  try {
    std::vector<JobView> views = snapshot_jobs(registry);
    std::string payload;
    serialize_job_views(views, payload);
    shell::emit_event(app, "jobs", payload);
  } catch (...) {
    // A page that misses one event fetches again on the next.
  }
}

void notify_job_event(shell::App& app, const std::string& title, const std::string& body) {
  notify(app, title, body);
}

}  // namespace pelk
