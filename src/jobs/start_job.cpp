#include "jobs/start_job.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/text.hpp"
#include "jobs/completion.hpp"
#include "jobs/job_events.hpp"
#include "jobs/job_log.hpp"
#include "jobs/output_capture.hpp"
#include "jobs/outputs_folder.hpp"
#include "jobs/terminal.hpp"
#include "jobs/tool_path.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

std::string with_slash(std::string text) {
  if (text.empty() || (text.back() != '/' && text.back() != '\\')) text += '/';
  return text;
}

// A job's reader and waiter threads: the stack of a default thread.
constexpr std::size_t kRunnerStack = std::size_t{8} << 20;

void insert_front(const JobHost& host, Job job) {
  host.jobs->with_jobs([&](JobTable& t) { t.jobs.push_front(std::move(job)); });
  emit_jobs(*host.app, *host.jobs);
}

// A thread that cannot be made means the system is out of resources: the
// program ends at once rather than leave a job half watched.
os::Thread make_thread(std::string_view name, std::function<void()> body) noexcept {
  Result<os::Thread> made = os::start_thread(name, kRunnerStack, std::move(body));
  if (!made) std::abort();
  return std::move(*made);
}

void start_in_terminal(const JobHost& host, Job job) {
  Status opened = open_in_terminal(job.agent_spec.command, job.prompt, job.project, job.dir);
  if (opened) {
    job.status = JobStatus::InTerminal;
    std::string where = job.worktree ? fmt::format(" in worktree {}", job.worktree->branch) : std::string();
    job.output = fmt::format("Opened in a terminal window{}.\n\n$ {}\n\n{}", where, job.agent_spec.command, job.prompt);
  } else {
    job.status = JobStatus::Failed;
    job.output = fmt::format("Couldn't open a terminal: {}", opened.error());
    job.last_step = job.output.text();
  }
  insert_front(host, std::move(job));
}

void start_in_background(const JobHost& host, Job job) {
  // Log: folder, name, head. A failure here only costs the log.
  std::string folder = log_folder(job.project);
  std::string head = log_head(job.agent_spec.command, job.worktree);
  std::string name = log_file_name(utc_now(), job.title);
  // A checkout may hold a link among these folders: the log is not written
  // wherever it points.
  CreatedLog created = os::create_dirs_below(job.project.path, kLogFolder) ? create_log(folder, name, head)
                                                                           : CreatedLog{os::join(folder, name), false};
  job.output = head;
  job.log = created.path;

  os::SpawnOptions spawn;
  JobShell shell = job_shell();
  std::string shell_word(shell.start_word());
  spawn.program = shell.program;
  // Not a login shell: the profile would reset PATH.
  spawn.args = {"-c", job.agent_spec.command};
  spawn.cwd = job.dir;
  spawn.env = job_environment(os::environ_list(), tool_path(), job.prompt, job.project.path, host.jobs->marker(job.id));
  spawn.stdin_mode = os::Stdio::Null;
  spawn.stdout_mode = os::Stdio::Pipe;
  spawn.stderr_mode = os::Stdio::Pipe;
  spawn.new_session = true;

  std::string notice_title = cooking_title(job);
  std::string notice_body = cooking_body(job);
  bool stream = is_stream_command(job.agent_spec.command);
  std::string dir = job.dir;
  Uuid id = job.id;

  insert_front(host, std::move(job));

  Result<os::Child> child = os::spawn_process(spawn);
  if (!child) {
    append_job_output(*host.app, *host.jobs, id, fmt::format("\nCouldn't start ({}): {}", shell_word, child.error()),
                      std::nullopt);
    finish_job(host, id, false, -1);
    return;
  }

  // Recording the pid and honouring an earlier quit or stop are one step:
  // kill_all_jobs and stop_job see either the pid or their own mark. The
  // signals go out after the lock, with the job marked as being signalled.
  bool end_now = host.jobs->with_jobs([&](JobTable& t) {
    t.running[id] = static_cast<std::uint32_t>(child->pid);
    bool asked = t.stop_asked.erase(id) > 0 || t.closing;
    if (asked) ++t.signalling[id];
    return asked;
  });
  if (end_now) {
    os::kill_process_tree(child->pid, host.jobs->marker(id));
    host.jobs->end_signalling(id);
  }
  notify_job_event(*host.app, notice_title, notice_body);

  auto job_stream = std::make_shared<JobStream>();
  job_stream->stream = stream;
  if (stream) job_stream->state.prefixes = stream_prefixes(dir);

  std::shared_ptr<LogFile> log = created.created ? open_log(created.path) : nullptr;

  JobProcess process;
  process.host = host;
  process.id = id;
  process.pid = child->pid;
  process.stream = job_stream;
  process.log = log;
  auto reader = [host, id, job_stream, log](os::UniqueFd fd, Pipe pipe) {
    // std::function needs a copyable body: the descriptor travels shared.
    auto owned = std::make_shared<os::UniqueFd>(std::move(fd));
    return make_thread(pipe == Pipe::Out ? "pelk-job-out" : "pelk-job-err", [host, id, owned, pipe, job_stream, log] {
      read_job_output(*host.app, host.jobs, id, std::move(*owned), pipe, job_stream, log);
    });
  };
  process.out_reader = reader(std::move(child->stdout_fd), Pipe::Out);
  process.err_reader = reader(std::move(child->stderr_fd), Pipe::Err);
  // The registry owns the waiter; the waiter owns its readers and joins them.
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto waiting = std::make_shared<JobProcess>(std::move(process));
  os::Thread waiter = make_thread("pelk-job-wait", [waiting, done] {
    wait_job(std::move(*waiting));
    done->store(true);
  });
  host.jobs->adopt_thread(std::move(waiter), std::move(done));
}

}  // namespace

bool is_stream_command(std::string_view command) { return command.find("stream-json") != std::string_view::npos; }

std::vector<std::string> job_environment(const std::vector<std::string>& base, const std::string& path,
                                         const std::string& prompt, const std::string& project_path,
                                         std::string_view marker) {
  std::vector<std::string> env = os::env_with(
      base, {{"PATH", path}, {"PELK_PROMPT", prompt}, {"PELK_PROJECT", project_path}});
  std::erase_if(env, [](const std::string& entry) { return entry.rfind(kJobMarkerName, 0) == 0; });
  if (!marker.empty()) env.insert(env.begin(), std::string(marker));
  return env;
}

std::vector<std::string> stream_prefixes(const std::string& dir) {
  std::vector<std::string> prefixes{with_slash(to_valid_utf8(dir))};
  if (auto real = os::canonical(dir)) prefixes.push_back(with_slash(to_valid_utf8(*real)));
  return prefixes;
}

std::string cooking_title(const Job& job) { return fmt::format("{} is cooking", to_lower(job.title)); }

std::string cooking_body(const Job& job) {
  return fmt::format("{} · {}{} · watch it on the jobs ring", job.project.name, job.agent,
                     job.worktree ? " · own worktree" : "");
}

void start_job(const JobHost& host, Job job) {
  // Nothing the program or the job leaves under .pelk/out shows in git.
  ignore_outputs(job.project.path);
  if (job.dir != job.project.path) ignore_outputs(job.dir);
  if (job.agent_spec.mode == AgentMode::Terminal)
    start_in_terminal(host, std::move(job));
  else
    start_in_background(host, std::move(job));
}

void start_job(AppState& state, Job job) { start_job(job_host(state), std::move(job)); }

}  // namespace pelk
