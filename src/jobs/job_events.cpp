// The `jobs` event: marked at every change, written once a frame from the
// kept records, and not sent when a read of output changed nothing it shows.
#include "jobs/job_events.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "jobs/job_view.hpp"
#include "os/log.hpp"
#include "state/app_state.hpp"
#include "state/notify.hpp"

namespace pelk {

namespace {

constexpr char kJobs[] = "jobs";

// What the last `jobs` event carried. Program-wide like the records: a test
// that runs several registries at once only gets an event more.
struct Sent {
  std::mutex lock;
  std::optional<std::uint64_t> version;  // none before the first
  bool forced = false;                   // the next one goes out, changed or not
};

Sent& sent() {
  static Sent* s = new Sent;  // outlives every thread that emits
  return *s;
}

std::optional<std::string> make_payload(JobRegistry& registry) {
  std::string payload;
  std::uint64_t version = job_records().write(registry, payload);
  Sent& s = sent();
  std::lock_guard g(s.lock);
  bool send = s.forced || s.version != version;
  s.forced = false;
  s.version = version;
  if (!send) return std::nullopt;
  return payload;
}

void offer(shell::App& app, JobRegistry& registry, bool force) {
  if (force) {
    std::lock_guard g(sent().lock);
    sent().forced = true;
  }
  // The program's registry is read when the event goes out; another one (a
  // test's own) is read now, since nothing says it lives that long.
  std::shared_ptr<AppState> state = shell::app_state(app);
  if (state && state->jobs.get() == &registry) {
    shell::emit_event_coalesced(app, kJobs,
                                [weak = std::weak_ptr<JobRegistry>(state->jobs)]() -> std::optional<std::string> {
                                  std::shared_ptr<JobRegistry> jobs = weak.lock();
                                  if (!jobs) return std::nullopt;
                                  return make_payload(*jobs);
                                });
    return;
  }
  shell::emit_event_coalesced(app, kJobs, [payload = make_payload(registry)] { return payload; });
}

}  // namespace

void emit_jobs(shell::App& app, JobRegistry& registry) {
  try {
    offer(app, registry, true);
  } catch (...) {
    os::caught_exception("jobs event");  // a page that misses one fetches again on the next
  }
}

void emit_jobs_if_changed(shell::App& app, JobRegistry& registry) {
  try {
    offer(app, registry, false);
  } catch (...) {
  }
}

void notify_job_event(shell::App& app, const std::string& title, const std::string& body) { notify(app, title, body); }

}  // namespace pelk
