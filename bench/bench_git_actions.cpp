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

#include "bench_repo.hpp"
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

// A temporary HOME (worktrees land there) and a project of 10,000 committed
// files in 100 folders.
struct Bed {
  std::string root;
  Project project;
  std::shared_ptr<shell::App> app = headless::make_app();
  std::shared_ptr<JobRegistry> jobs = std::make_shared<JobRegistry>();
  Bed() { root = bench::make_repo(kFiles, project); }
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
    bench::git(b.project.path, {"reset", "-q", "--hard"});
    st.ResumeTiming();
  }
}

void BM_yeet(benchmark::State& st) {
  Bed& b = bed();
  for (auto _ : st) {
    st.PauseTiming();
    Uuid id = b.worktree_job();
    st.ResumeTiming();
    (void)yeet_job(*b.app, *b.jobs, id);
  }
}

void BM_viewer_text_tree(benchmark::State& st) {
  Bed& b = bed();
  b.change(b.project.path);
  std::size_t bytes = 0;
  for (auto _ : st) bytes = viewer_text(*b.jobs, "diff", "tree:" + b.project.path).size();
  st.counters["diff_bytes"] = static_cast<double>(bytes);
  bench::git(b.project.path, {"reset", "-q", "--hard"});
}

}  // namespace

BENCHMARK(BM_merge)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_yeet)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_viewer_text_tree)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
