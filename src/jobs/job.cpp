/*
 * Gives the status texts, builds a fresh job, and implements JobRegistry's lookups, the signalling
 * wait and the ownership of waiter threads. find returns a copy of a job without its output, taken
 * under lock_. end_signalling lowers a per-job count and wakes wait_unsignalled through the
 * condition variable. Waiter threads are kept under threads_lock_ and always joined after that
 * lock is released, so a thread being joined never waits on a lock its joiner holds.
 */
#include "jobs/job.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>
#include <utility>

#include "os/os.hpp"

namespace pelk {

const char* job_status_text(JobStatus s) {
  switch (s) {
    case JobStatus::Running:
      return "running";
    case JobStatus::Succeeded:
      return "succeeded";
    case JobStatus::Failed:
      return "failed";
    case JobStatus::InTerminal:
      return "inTerminal";
  }
  // A value outside the four enumerators, such as a bad stored integer cast back, reads as
  // "failed".
  return "failed";
}

const char* job_status_word(JobStatus s) {
  switch (s) {
    case JobStatus::Running:
      return "cooking";
    case JobStatus::Succeeded:
      return "served";
    case JobStatus::Failed:
      return "flopped";
    case JobStatus::InTerminal:
      return "in terminal";
  }
  // Same fallback as job_status_text: an unknown value shows as a failure.
  return "flopped";
}

Job new_job(const std::string& title, const std::string& agent, const Project& project, std::string dir,
            std::string prompt, AgentSpec agent_spec) {
  Job job;
  job.title = title;
  job.agent = agent;
  job.project = project;
  job.dir = std::move(dir);
  job.prompt = std::move(prompt);
  job.agent_spec = std::move(agent_spec);
  job.id = os::new_uuid();
  job.started = utc_now();
  job.status = JobStatus::Running;
  return job;
}

Job* JobTable::find(const Uuid& id) {
  for (Job& job : jobs)
    if (job.id == id) return &job;
  return nullptr;
}

const Job* JobTable::find(const Uuid& id) const {
  for (const Job& job : jobs)
    if (job.id == id) return &job;
  return nullptr;
}

JobRegistry::~JobRegistry() { join_threads(); }

// Every marker of this registry starts with this text, so marker(id) is run_marker() followed by
// the job's hyphenated id.
std::string JobRegistry::run_marker() const { return std::string(kJobMarkerName) + hyphenated(run_) + "/"; }

std::string JobRegistry::marker(const Uuid& id) const { return run_marker() + hyphenated(id); }

std::optional<Job> JobRegistry::find(const Uuid& id) {
  std::lock_guard g(lock_);
  Job* job = table_.find(id);
  if (!job) return std::nullopt;
  // The output is moved aside for the copy and back: no reader sees it gone,
  // they all wait for the lock.
  JobOutput output = std::exchange(job->output, JobOutput());
  std::optional<Job> copy = *job;
  job->output = std::move(output);
  return copy;
}

void JobRegistry::wait_unsignalled(const Uuid& id) {
  std::unique_lock g(lock_);
  // Blocks only while `signalling` has an entry for the id; end_signalling erases that entry and
  // notifies.
  signalled_.wait(g, [&] { return table_.signalling.count(id) == 0; });
}

void JobRegistry::end_signalling(const Uuid& id) {
  {
    std::lock_guard g(lock_);
    auto it = table_.signalling.find(id);
    // A count that reaches zero (or below) is erased so the wait predicate turns true; an unknown
    // id changes nothing but still wakes the waiters.
    if (it != table_.signalling.end() && --it->second <= 0) table_.signalling.erase(it);
  }
  signalled_.notify_all();
}

std::vector<JobRegistry::Owned> JobRegistry::take_finished_locked() {
  std::vector<Owned> finished;
  // std::partition moves unfinished waiters to the front, but it does not keep their order.
  auto split = std::partition(threads_.begin(), threads_.end(), [](const Owned& o) { return !o.done->load(); });
  std::move(split, threads_.end(), std::back_inserter(finished));
  threads_.erase(split, threads_.end());
  return finished;
}

void JobRegistry::adopt_thread(os::Thread thread, std::shared_ptr<std::atomic<bool>> done) {
  std::vector<Owned> finished;
  {
    std::lock_guard g(threads_lock_);
    finished = take_finished_locked();
    threads_.push_back(Owned{std::move(thread), std::move(done)});
  }
  // `finished` joins its threads as it goes, outside the lock.
}

void JobRegistry::join_threads() {
  for (;;) {
    std::vector<Owned> taken;
    {
      std::lock_guard g(threads_lock_);
      // Swapping under the lock and joining outside it lets a thread being joined adopt new
      // waiters; the loop runs again until a swap takes nothing.
      taken.swap(threads_);
    }
    if (taken.empty()) return;
    for (Owned& o : taken) o.thread.join();
  }
}

bool JobRegistry::join_threads_until(os::Instant until) {
  constexpr auto kLook = std::chrono::milliseconds(10);
  for (;;) {
    std::vector<Owned> finished;
    bool left = false;
    {
      std::lock_guard g(threads_lock_);
      finished = take_finished_locked();
      left = !threads_.empty();
    }
    // Only finished waiters are joined, so each join returns at once; unfinished ones stay in
    // threads_ and are polled every 10 ms until the deadline.
    for (Owned& o : finished) o.thread.join();
    if (!left) return true;
    if (os::monotonic_now() >= until) return false;
    std::this_thread::sleep_for(kLook);
  }
}

}  // namespace pelk
