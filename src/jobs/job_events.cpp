#include "jobs/job_events.hpp"

#include "jobs/job_view.hpp"
#include "state/notify.hpp"
#include "os/log.hpp"

namespace pelk {

void emit_jobs(shell::App& app, JobRegistry& registry) {
  try {
    // The list as it is now; written out as JSON only if it is sent.
    shell::emit_event_made(app, "jobs", [views = snapshot_jobs(registry)] {
      std::string payload;
      serialize_job_views(views, payload);
      return payload;
    });
  } catch (...) {
    os::caught_exception("jobs event");  // a page that misses one fetches again on the next
  }
}

void notify_job_event(shell::App& app, const std::string& title, const std::string& body) {
  notify(app, title, body);
}

}  // namespace pelk
