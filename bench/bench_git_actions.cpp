// What the user waits for when a slice merges, yeets or shows a diff: the git
// work of merge_job, yeet_job and viewer_text on a repository of 10,000 files
// with a 1,000-line change (ten files of 100 new lines). The repository, each
// job's worktree and its change are made outside the timed part.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "commands/viewer.hpp"
#include "commands/worktree_actions.hpp"
#include "jobs/git.hpp"
#include "jobs/worktree.hpp"
#include "os/os.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"

namespace {

using namespace pelk;
namespace headless = shell::headless;

constexpr int kFiles = 10000;
constexpr int kChangedFiles = 10, kLinesEach = 100;

void git(const std::string& dir, std::vector<std::string> args) {
  std::vector<std::string> full = {"-c", "user.name=Bench", "-c", "user.email=bench@example.com"};
  full.insert(full.end(), args.begin(), args.end());
  GitResult r = run_git(full, dir);
  if (!r.ok) throw std::runtime_error(r.text);
}

// A temporary HOME (worktrees land there) and a project of 10,000 committed
// files in 100 folders.
struct Bed {
  std::string root;
  Project project;
  std::shared_ptr<shell::App> app = headless::make_app();
  std::shared_ptr<JobRegistry> jobs = std::make_shared<JobRegistry>();
  Bed() {
    char tmpl[] = "/tmp/pelk-bench-git-XXXXXX";
    root = mkdtemp(tmpl);
    (void)os::create_dirs(root + "/home");
    os::set_env("HOME", root + "/home");
    (void)os::write_file_atomic(root + "/home/.gitconfig", "[user]\n\tname = Bench\n\temail = bench@example.com\n");
    project.path = root + "/proj";
    project.name = "proj";
    for (int i = 0; i < kFiles; ++i) {
      std::string dir = fmt::format("{}/d{:02}", project.path, i / 100);
      if (i % 100 == 0) (void)os::create_dirs(dir);
      (void)os::write_file_atomic(fmt::format("{}/f{:04}.txt", dir, i), fmt::format("file {}\nline two\n", i));
    }
    git(project.path, {"init", "-q", "-b", "main"});
    git(project.path, {"add", "-A"});
    git(project.path, {"commit", "-q", "-m", "init"});
  }
  ~Bed() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // Ten files of the folder rewritten with 100 new lines each.
  void change(const std::string& folder) {
    for (int f = 0; f < kChangedFiles; ++f) {
      std::string text;
      for (int l = 0; l < kLinesEach; ++l) text += fmt::format("changed line {} of file {}\n", l, f);
      (void)os::write_file_atomic(fmt::format("{}/d{:02}/f{:04}.txt", folder, f, f * 100), text);
    }
  }

  // A finished job in a new worktree holding the change, uncommitted.
  Uuid worktree_job() {
    Result<Worktree> wt = create_worktree(project, "bench");
    if (!wt) throw std::runtime_error(wt.error());
    change(wt->path);
    Job job = new_job("Bench", "fake", project, wt->path, "p", AgentSpec{});
    job.worktree = *wt;
    job.status = JobStatus::Succeeded;
    jobs->with_jobs([&](JobTable& t) { t.jobs.push_front(job); });
    return job.id;
  }
};

Bed& bed() {
  static Bed b;
  return b;
}

void BM_merge(benchmark::State& st) {
  Bed& b = bed();
  for (auto _ : st) {
    st.PauseTiming();
    Uuid id = b.worktree_job();
    st.ResumeTiming();
    MergeOutcome out = merge_job(*b.app, *b.jobs, id);
    st.PauseTiming();
    if (out.kind != MergeOutcome::Kind::Merged) st.SkipWithError(out.failure.c_str());
    git(b.project.path, {"reset", "-q", "--hard"});
    st.ResumeTiming();
  }
}

void BM_yeet(benchmark::State& st) {
  Bed& b = bed();
  for (auto _ : st) {
    st.PauseTiming();
    Uuid id = b.worktree_job();
    st.ResumeTiming();
    yeet_job(*b.app, *b.jobs, id);
  }
}

void BM_viewer_text_tree(benchmark::State& st) {
  Bed& b = bed();
  b.change(b.project.path);
  std::size_t bytes = 0;
  for (auto _ : st) bytes = viewer_text(*b.jobs, "diff", "tree:" + b.project.path).size();
  st.counters["diff_bytes"] = static_cast<double>(bytes);
  git(b.project.path, {"reset", "-q", "--hard"});
}

}  // namespace

BENCHMARK(BM_merge)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_yeet)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_viewer_text_tree)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
