// The verbs of the program's own slices.
#include "commands/pelk_action.hpp"

#include <mutex>

#include "app/wheel.hpp"
#include "app/wheel_file.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "commands/viewer.hpp"
#include "commands/worktree_actions.hpp"
#include "jobs/follow_up.hpp"
#include "jobs/job_events.hpp"
#include "jobs/launch.hpp"
#include "jobs/shell_quote.hpp"
#include "jobs/start_job.hpp"
#include "jobs/terminal.hpp"
#include "jobs/worktree.hpp"
#include "os/log.hpp"
#include "os/os.hpp"
#include "page_records/find_job.hpp"
#include "page_records/job_action_ring.hpp"
#include "page_records/slice_views.hpp"
#include "state/notify.hpp"

namespace pelk {

namespace {

using Then = ActionResult::Then;

// One run text, parsed. `arg` is everything after the first colon and is absent when there is
// none. `id` is set only when that argument parses as a UUID. `project` is the wheel session's
// project, copied once.
struct Request {
  std::string verb;
  std::optional<std::string> arg;
  std::optional<Uuid> id;
  std::optional<Project> project;
};

void confirm_step(AppState& state, const Uuid& key) {
  // The step is taken out of the table under the lock, so a second confirmation of the same key
  // finds nothing and does nothing. The chain then runs with no lock held.
  std::optional<PendingStep> step = state.jobs->with_jobs([&](JobTable& t) -> std::optional<PendingStep> {
    auto it = t.pending.find(key);
    if (it == t.pending.end()) return std::nullopt;
    PendingStep taken = std::move(it->second);
    t.pending.erase(it);
    return taken;
  });
  if (!step) return;
  // A step whose job is no longer listed is dropped without running, and the jobs event is still
  // sent.
  if (std::optional<Job> job = find_job(*state.jobs, step->job_id)) run_then_chain(state, *job, step->recipe);
  emit_jobs(*state.app, *state.jobs);
}

// The job once more, as a new job: a fresh worktree when it had one (else
// the project folder with its base commit), the prompt as it was expanded,
// the same agent, agent table, capture and follow-up steps; never a racer.
void run_again(AppState& state, const Job& old) {
  std::optional<Worktree> worktree;
  if (old.worktree)
    if (Result<Worktree> made = create_worktree(old.project, "again")) worktree = *made;
  std::string folder = worktree ? worktree->path : old.project.path;
  Job job = new_job(old.title, old.agent, old.project, folder, old.prompt, old.agent_spec);
  // Only a job without a worktree needs its own base: a worktree carries its base, and diff_of_job
  // uses that one.
  job.base = worktree ? std::nullopt : base_commit(folder);
  job.worktree = std::move(worktree);
  job.agents = old.agents;
  job.capture = old.capture;
  job.then = old.then;
  start_job(state, std::move(job));
}

void yeet(shell::App& app, JobRegistry& registry, const Uuid& id) {
  Result<std::vector<std::string>> yeeted = yeet_job(app, registry, id);
  if (!yeeted) {
    notify(app, "couldn't yeet", yeeted.error());
  } else if (yeeted->empty()) {
    notify(app, "yeeted", "its worktree and branch are gone.");
  } else {
    // Each loose end left by the yeet is joined with a single space into one notification. An
    // empty list means both the worktree and the branch went.
    std::string body;
    for (const std::string& left : *yeeted) body += (body.empty() ? "" : " ") + left;
    notify(app, "yeeted, but not cleaned up", body);
  }
}

void merge(AppState& state, const Uuid& id) {
  MergeOutcome outcome = merge_job(*state.app, *state.jobs, id);
  // An outcome that is neither Merged nor Failed, such as the empty one merge_job gives for a job
  // it does not find, notifies nothing.
  if (outcome.kind == MergeOutcome::Kind::Merged && outcome.loose_ends.empty()) {
    notify(*state.app, "merged ✦", "the changes are staged in your checkout. commit when you're happy.");
  } else if (outcome.kind == MergeOutcome::Kind::Merged) {
    std::string body = "the changes are staged in your checkout.";
    for (const std::string& left : outcome.loose_ends) body += " " + left;
    notify(*state.app, "merged, but not cleaned up", body);
  } else if (outcome.kind == MergeOutcome::Kind::Failed) {
    notify(*state.app, "couldn't merge", outcome.failure);
  }
}

// The job's agent goes on in a terminal in the job's folder. From then on the
// user may work there: its worktree stays while it holds changes nobody
// committed.
void resume(AppState& state, const Job& job) {
  Status opened = open_in_terminal(resume_command(job.session_id), "resume", job.project, job.dir);
  // When the terminal does not open, the failure is only logged, and the job is not marked.
  if (!opened) {
    os::log_if_failed("resume", "opening a terminal", opened);
    return;
  }
  // `job` is a copy, so the listed job is looked up again by id under the lock. A job removed in
  // the meantime is skipped.
  state.jobs->with_jobs([&](JobTable& t) {
    if (Job* j = t.find(job.id)) j->terminal_opened = true;
  });
}

void reveal_outputs(shell::App& app, const Job& job) {
  std::string outputs = os::join(os::join(job.dir, ".pelk"), "out");
  // Falls back to the job's folder when the job wrote no .pelk/out.
  std::string folder = os::exists(outputs) ? outputs : job.dir;
  os::log_if_failed("outputs", "showing " + folder, shell::reveal_in_folder(app, folder));
}

void copy_path(shell::App& app, const Project& project) {
  std::string text = to_valid_utf8(project.path);
  os::log_if_failed("copy path", "writing the clipboard", shell::write_clipboard_text(app, text));
  notify(app, "path copied", text);
}

// `diff`: the checkout's changes for "tree", else a listed job's.
Then open_diff(AppState& state, const Request& rq) {
  // "tree" with no current project falls through to the id check. "tree" never parses as a UUID,
  // so the answer is Stay.
  if (rq.arg && *rq.arg == "tree" && rq.project) {
    open_viewer(*state.app, "diff", "tree:" + rq.project->path);
    return Then::Close;
  }
  if (rq.id && find_job(*state.jobs, *rq.id)) {
    open_viewer(*state.app, "diff", "job:" + hyphenated(*rq.id));
    return Then::Close;
  }
  return Then::Stay;
}

// The verbs that dismiss the wheel whatever happened; false for a verb that
// is none of them.
bool run_dismissing_verb(AppState& state, const Request& rq) {
  shell::App& app = *state.app;
  const std::string& v = rq.verb;
  // Only the verbs that read a job's fields copy the job out. The others act on the id alone.
  auto listed = [&]() -> std::optional<Job> { return rq.id ? find_job(*state.jobs, *rq.id) : std::nullopt; };
  if (v == "log") {
    if (rq.id) open_viewer(app, "log", hyphenated(*rq.id));
  } else if (v == "step") {
    if (rq.id) confirm_step(state, *rq.id);
  } else if (v == "stop") {
    if (rq.id) kill_job(*state.jobs, *rq.id);
  } else if (v == "yeet") {
    if (rq.id) yeet(app, *state.jobs, *rq.id);
  } else if (v == "again") {
    if (auto job = listed()) run_again(state, *job);
  } else if (v == "merge") {
    if (rq.id) merge(state, *rq.id);
  } else if (v == "resume") {
    if (auto job = listed()) resume(state, *job);
  } else if (v == "reveal") {
    if (rq.project)
      os::log_if_failed("reveal", "showing " + rq.project->path, shell::reveal_in_folder(app, rq.project->path));
  } else if (v == "editor") {
    if (rq.project)
      if (Status opened = open_in_editor(rq.project->path); !opened) notify(app, "no editor found", opened.error());
  } else if (v == "outputs") {
    if (auto job = listed()) reveal_outputs(app, *job);
  } else if (v == "copy-path") {
    if (rq.project) copy_path(app, *rq.project);
  } else if (v == "edit-wheel") {
    if (rq.project) write_wheel_file(app, *rq.project);
  } else {
    // An unknown verb leaves the wheel on show: the caller answers Stay.
    return false;
  }
  return true;
}

}  // namespace

std::string resume_command(const std::optional<std::string>& session_id) {
  // The id comes from the agent's own output: one literal word, whatever it holds.
  return session_id ? "claude --resume " + bash_quote(*session_id) : "claude --continue";
}

bool pelk_action_works(const std::string& run) {
  // With no colon, substr(0, npos) takes the whole text. "merge:<id>" gives "merge" and true;
  // "stop:<id>" and "diff:tree" give false.
  std::string verb = run.substr(0, run.find(':'));
  for (const char* v : {"step", "yeet", "again", "merge", "resume", "reveal", "editor", "outputs", "edit-wheel"})
    if (verb == v) return true;
  return false;
}

Result<ActionResult> pelk_action(AppState& state, const std::string& run, std::uint64_t summon) {
  Request rq;
  std::size_t colon = run.find(':');
  rq.verb = run.substr(0, colon);
  if (colon != std::string::npos) {
    rq.arg = run.substr(colon + 1);
    // An argument that is not a UUID leaves `id` empty but is kept in `arg`; "diff:tree" needs it.
    if (Result<Uuid> id = parse_uuid(*rq.arg)) rq.id = *id;
  }
  rq.project = with_inner(state, [](WheelSession& in) { return in.project; });

  if (rq.verb == "job") {
    std::optional<JobActionFacts> job = rq.id ? find_job_action_facts(*state.jobs, *rq.id) : std::nullopt;
    if (!job) return fail(kThatJobsGone);
    // Pushes the job's action ring, built from a snapshot of its facts.
    return ActionResult::push(build_slice_views(job_action_slices(*job, *state.jobs), *state.jobs), job->id);
  }
  if (rq.verb == "diff") {
    if (open_diff(state, rq) == Then::Stay) return ActionResult::stay();
  } else if (!run_dismissing_verb(state, rq)) {
    return ActionResult::stay();
  }
  // Only the wheel of `summon` is dismissed, so one summoned while the verb ran stays open.
  dismiss_wheel_of(*state.app, summon);
  return ActionResult::close();
}

}  // namespace pelk
