#include "jobs/git.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "jobs/tool_path.hpp"
#include "os/log.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

// git on the tool path, made absolute; the bare name (the system's own search)
// when it is not there.
std::string git_program(const std::string& path) {
  auto found = os::find_program("git", path);
  if (!found) return "git";
  if (!found->empty() && found->front() != '/') {
    auto here = os::current_dir();
    if (here) return os::join(*here, *found);
  }
  return *found;
}

// The git processes running now, so that quitting can end them (and the
// hooks they run) instead of waiting on them; once ended, no git starts.
struct LiveGit {
  std::mutex m;
  std::set<int> pids;
  int ended = 0;  // EndGit handles alive
};

LiveGit& live_git() {
  static LiveGit* live = new LiveGit;  // never destroyed: threads may still ask at exit
  return *live;
}

constexpr const char* kGitEnded = "pelk is quitting";

}  // namespace

EndGit::EndGit() {
  std::set<int> pids;
  {
    LiveGit& live = live_git();
    std::lock_guard g(live.m);
    ++live.ended;
    pids = live.pids;
  }
  // A pid stays in the set until its process has exited and before it is
  // reaped, so none of these can belong to another process yet.
  for (int pid : pids) os::kill_process_tree(pid);
}

EndGit::~EndGit() {
  std::lock_guard g(live_git().m);
  --live_git().ended;
}

std::vector<std::string> git_environment(const std::vector<std::string>& base, const std::string& path) {
  return os::env_with(base, {{"PATH", path}, {"GIT_TERMINAL_PROMPT", "0"}});
}

namespace {

// git's two outputs apart, each with bad UTF-8 replaced; ok as in GitResult.
struct GitOutputs {
  bool ok = false;
  std::string out;
  std::string err;  // or the start error
};

os::SpawnOptions git_spawn_options(const std::vector<std::string>& args, const std::string& folder) {
  std::string path = tool_path();
  os::SpawnOptions opts;
  opts.program = git_program(path);
  opts.args = args;
  opts.cwd = folder;
  opts.env = git_environment(os::environ_list(), path);
  opts.stdin_mode = os::Stdio::Null;
  opts.stdout_mode = os::Stdio::Pipe;
  opts.stderr_mode = os::Stdio::Pipe;
  opts.new_session = true;
  return opts;
}

bool git_ended() {
  std::lock_guard g(live_git().m);
  return live_git().ended > 0;
}

// Keeps the live set of git processes while one runs.
os::CaptureWatch live_git_watch() {
  os::CaptureWatch watch;
  watch.started = [](int pid) {
    LiveGit& live = live_git();
    bool ended = false;
    {
      std::lock_guard g(live.m);
      ended = live.ended > 0;
      live.pids.insert(pid);
    }
    if (ended) os::kill_process_tree(pid);  // started as the program quit
  };
  watch.ending = [](int pid) {
    std::lock_guard g(live_git().m);
    live_git().pids.erase(pid);
  };
  return watch;
}

GitOutputs capture_git(const std::vector<std::string>& args, const std::string& folder) {
  try {
    os::SpawnOptions opts = git_spawn_options(args, folder);
    if (git_ended()) return GitOutputs{false, {}, kGitEnded};
    auto done = os::run_capture(opts, live_git_watch());
    if (!done) return GitOutputs{false, {}, done.error()};
    return GitOutputs{done->code == 0, to_valid_utf8(done->out), to_valid_utf8(done->err)};
  } catch (...) {
    return GitOutputs{false, {}, os::caught_exception("git").text};
  }
}

// What a bounded git keeps of its warnings; more ends it like more output.
constexpr std::size_t kMaxGitErrBytes = std::size_t{1} << 20;

}  // namespace

GitResult run_git(const std::vector<std::string>& args, const std::string& folder) {
  GitOutputs r = capture_git(args, folder);
  try {
    r.out += r.err;
    return GitResult{r.ok, std::move(r.out)};
  } catch (...) {
    return GitResult{false, os::caught_exception("git").text};
  }
}

BoundedGitResult run_git_bounded(const std::vector<std::string>& args, const std::string& folder,
                                 const GitBounds& bounds) {
  BoundedGitResult r;
  try {
    os::SpawnOptions opts = git_spawn_options(args, folder);
    if (git_ended()) {
      r.err = kGitEnded;
      return r;
    }
    auto done = os::run_capture_bounded(opts, live_git_watch(),
                                        os::CaptureBounds{bounds.max_out, kMaxGitErrBytes, bounds.deadline});
    if (!done) {
      r.err = done.error();
      return r;
    }
    r.cut = done->cut;
    r.timed_out = done->timed_out;
    r.ok = !r.cut && !r.timed_out && done->output.code == 0;
    r.out = std::move(done->output.out);
    r.err = to_valid_utf8(done->output.err);
  } catch (...) {
    r.err = os::caught_exception("git").text;
  }
  return r;
}

GitBounds listing_bounds() {
  using namespace std::chrono_literals;
  return {std::size_t{64} << 20, os::monotonic_now() + 120s};
}

std::string bounded_failure(const BoundedGitResult& r) {
  if (r.cut) return "it holds too many files";
  if (r.timed_out) return "git took too long";
  return first_line(r.err);
}

void run_git_or_log(std::string_view where, const std::vector<std::string>& args, const std::string& folder) {
  GitResult r = run_git(args, folder);
  if (r.ok) return;
  std::string what = "git";
  for (const std::string& a : args) what += " " + a;
  os::log_error(where, what, fail(r.text, ErrorKind::Git));
}

// Only standard output: warnings git writes to standard error (line endings,
// hints) are never part of an answer.
std::optional<std::string> git_output(const std::string& arg1, const std::string& arg2, const std::string& folder) {
  GitOutputs r = capture_git({arg1, arg2}, folder);
  if (!r.ok) return std::nullopt;
  std::string text = trim(r.out);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> git_stdout(const std::vector<std::string>& args, const std::string& folder) {
  GitOutputs r = capture_git(args, folder);
  if (!r.ok) return std::nullopt;
  return std::move(r.out);
}

std::vector<std::string_view> nul_fields(std::string_view text) {
  std::vector<std::string_view> fields;
  while (!text.empty()) {
    std::size_t end = text.find('\0');
    if (end == std::string_view::npos) end = text.size();
    fields.push_back(text.substr(0, end));
    text.remove_prefix(end == text.size() ? end : end + 1);
  }
  return fields;
}

std::vector<RawDiffEntry> raw_diff_entries(std::string_view raw) {
  std::vector<RawDiffEntry> entries;
  std::vector<std::string_view> fields = nul_fields(raw);
  for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
    std::string_view meta = fields[i];
    if (meta.empty() || meta.front() != ':') continue;
    std::string_view path = fields[++i];
    std::string_view parts[5];
    std::size_t n = 0;
    for (std::size_t at = 1; at <= meta.size() && n < 5;) {
      std::size_t space = std::min(meta.find(' ', at), meta.size());
      parts[n++] = meta.substr(at, space - at);
      at = space + 1;
    }
    if (n == 5) entries.push_back({parts[0], parts[1], parts[2], parts[3], parts[4], path});
  }
  return entries;
}

Result<std::vector<std::string>> checked_out_submodules(const std::string& folder) {
  BoundedGitResult listed = run_git_bounded({"ls-files", "-z", "--stage"}, folder, listing_bounds());
  if (!listed.ok) return fail(bounded_failure(listed), ErrorKind::Git);
  std::vector<std::string> paths;
  // Each entry is "<mode> <object> <stage>\t<path>"; a conflicted path has
  // one for each stage, one after the other.
  for (std::string_view entry : nul_fields(listed.out)) {
    std::size_t tab = entry.find('\t');
    if (tab == std::string_view::npos || !entry.starts_with("160000 ")) continue;
    std::string_view path = entry.substr(tab + 1);
    if (!paths.empty() && paths.back() == path) continue;
    Result<os::UniqueFd> dir = os::open_dir_below(folder, path, false);
    if (dir && os::entry_at(dir->get(), ".git")) paths.emplace_back(path);
  }
  return paths;
}

std::vector<std::string> gitmodules_paths(const std::string& repo, const std::string& commit) {
  std::vector<std::string> paths;
  std::string listed = git_stdout({"config", "-z", "--blob", commit + ":.gitmodules", "--get-regexp",
                                   R"(^submodule\..*\.path$)"},
                                  repo)
                           .value_or("");
  // Each entry is "<key>\n<value>".
  for (std::string_view entry : nul_fields(listed)) {
    std::size_t feed = entry.find('\n');
    if (feed != std::string_view::npos) paths.emplace_back(entry.substr(feed + 1));
  }
  return paths;
}

}  // namespace pelk
