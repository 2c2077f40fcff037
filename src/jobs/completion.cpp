#include "jobs/completion.hpp"

#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/text.hpp"
#include "jobs/capture_end.hpp"
#include "jobs/confirm.hpp"
#include "jobs/follow_up.hpp"
#include "jobs/job_events.hpp"
#include "jobs/race.hpp"
#include "jobs/worktree.hpp"
#include "jobs/worktree_check.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

// The commit of a worktree job's changes, failed jobs included, unless its
// `.git` now names another repository: the commit would land there. Its note,
// if any, goes through append_job_output like any output.
void commit_and_note(const JobHost& host, const Job& job) {
  if (std::optional<std::string> foreign = foreign_git_dir(*job.worktree)) {
    append_job_output(*host.app, *host.jobs, job.id, fmt::format("\n(didn't commit: {})", *foreign), std::nullopt);
    return;
  }
  WorktreeCommit commit = commit_worktree(*job.worktree, "pelk: " + job.title);
  if (commit.failure) {
    append_job_output(*host.app, *host.jobs, job.id,
                      fmt::format("\n(couldn't commit its worktree: {})", first_line(*commit.failure)), std::nullopt);
  } else if (!commit.differs) {
    append_job_output(*host.app, *host.jobs, job.id, "\n(no changes in its worktree)", std::nullopt);
  }
}

// Commits the worktree, then records the job's end as whole: its worktree may
// be merged or thrown away from now on.
void commit_job_worktree(const JobHost& host, const Job& job) {
  commit_and_note(host, job);
  host.jobs->with_jobs([&](JobTable& t) {
    if (Job* j = t.find(job.id)) j->finishing = false;
  });
}

// The finished job's next step waits for a yes: parked under a new key.
void park_step(const JobHost& host, const Job& job, Recipe step, std::string question) {
  std::string title = fmt::format("{} is served ✦ next up needs a yes", to_lower(job.title));
  std::string body = fmt::format("{} · open the jobs ring to decide", question);
  Uuid key = os::new_uuid();
  host.jobs->with_jobs([&](JobTable& t) {
    t.pending[key] = PendingStep{std::move(step), std::move(question), job.id};
  });
  notify_job_event(*host.app, title, body);
  emit_jobs(*host.app, *host.jobs);
}

void announce(const JobHost& host, const Job& job, bool ok) {
  if (ok) {
    notify_job_event(*host.app, fmt::format("{} is served ✦", to_lower(job.title)),
                     fmt::format("{} · {} ate fr{}", job.project.name, job.agent,
                                 job.worktree ? " · merge it or yeet it" : ""));
  } else {
    notify_job_event(*host.app, fmt::format("{} flopped", to_lower(job.title)),
                     fmt::format("{} · open the jobs ring to see what broke", job.project.name));
  }
}

}  // namespace

void finish_job(const JobHost& host, const Uuid& id, bool ok, std::int32_t exit_code) {
  std::string note = !ok && exit_code != 0 ? fmt::format("\n[exited with {}]", exit_code) : std::string();
  SysTime now = utc_now();
  bool listed = host.jobs->with_jobs([&](JobTable& t) {
    t.running.erase(id);
    t.stop_asked.erase(id);
    t.capture_ends.erase(id);
    Job* job = t.find(id);
    if (!job) return false;
    job->status = ok ? JobStatus::Succeeded : JobStatus::Failed;
    job->ended = now;
    job->exit_code = exit_code;
    job->finishing = job->worktree.has_value();
    if (!note.empty()) job->output.append(note);
    return true;
  });
  if (!listed) return;
  // What follows needs everything but the output, which can be large.
  std::optional<Job> done = host.jobs->find(id);
  if (!done) return;

  if (done->worktree) commit_job_worktree(host, *done);
  emit_jobs(*host.app, *host.jobs);

  if (ok && !done->then.empty()) {
    Recipe step = done->then.front();
    if (std::optional<std::string> question = confirm_prompt(step))
      park_step(host, *done, std::move(step), std::move(*question));
    else
      run_then_chain(host, *done, std::move(step));
    return;
  }
  if (done->race) {
    if (claim_race_end(*host.jobs, *done->race)) announce_race_over(*host.app, done->project.name);
    return;
  }
  announce(host, *done, ok);
}

void wait_job(JobProcess process) noexcept {
  std::shared_ptr<CaptureEnd> end = process.host.jobs->with_jobs(
      [&](JobTable& t) { return capture_end_locked(t, process.id); });
  Result<int> waited = os::wait_exit_keep(process.pid);
  int code = waited ? *waited : -1;
  // Quit that began before this job's process was recorded ended it at once,
  // without a stop of its own.
  if (process.host.jobs->with_jobs([](const JobTable& t) { return t.closing; })) end->ask_stop();
  end->process_exited();

  if (process.out_reader.joinable()) process.out_reader.join();
  if (process.err_reader.joinable()) process.err_reader.join();

  std::string last;
  std::optional<bool> result_ok;
  {
    std::lock_guard g(process.stream->lock);
    last = take_pipe_rest(*process.stream, Pipe::Out);
    last += take_pipe_rest(*process.stream, Pipe::Err);
    result_ok = process.stream->state.result_ok;
  }
  if (!last.empty()) {
    write_log(process.log.get(), last);
    append_job_output(*process.host.app, *process.host.jobs, process.id, last, std::nullopt);
  }

  bool ok = waited && code == 0 && result_ok != false;
  finish_job(process.host, process.id, ok, code);

  // Only now may the pid go: until finish_job removed it from `running`, and
  // until a stop or quit that took it from there has sent its signals, it
  // could still be signalled, and a reaped pid can be reused.
  process.host.jobs->wait_unsignalled(process.id);
  os::reap(process.pid);
}

}  // namespace pelk
