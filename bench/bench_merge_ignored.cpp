// What a large ignored folder in a job's worktree (installed packages:
// node_modules/ with 100,000 files in 1,000 folders) costs the merge, which
// looks through every ignored folder for a repository of the job's own: the
// whole merge_job and the look alone (nested_repository_refusal), each beside
// the same work on a worktree without the folder as its reference. The
// project is 10,000 committed files with a 1,000-line change; the folders are
// made outside the timed part.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_repo.hpp"
#include "commands/worktree_actions.hpp"
#include "jobs/nested_repos.hpp"
#include "jobs/worktree.hpp"
#include "os/os.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"

namespace {

using namespace pelk;

constexpr int kFiles = 10000;
constexpr int kPackages = 1000, kFilesEach = 100;

struct Bed {
  std::string root;
  Project project;
  std::shared_ptr<shell::App> app = shell::headless::make_app();
  std::shared_ptr<JobRegistry> jobs = std::make_shared<JobRegistry>();
  Bed() {
    root = bench::make_repo(kFiles, project);
    (void)os::write_file_atomic(project.path + "/.gitignore", "node_modules/\n");
    bench::git(project.path, {"add", ".gitignore"});
    bench::git(project.path, {"commit", "-q", "-m", "ignores"});
  }
  ~Bed() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // A finished job in a new worktree holding ten rewritten files,
  // uncommitted, and with `ignored` the installed packages.
  Job worktree_job(bool ignored) {
    Result<Worktree> wt = create_worktree(project, "bench");
    if (!wt) throw std::runtime_error(wt.error());
    for (int f = 0; f < 10; ++f) {
      std::string text;
      for (int l = 0; l < 100; ++l) text += fmt::format("changed line {} of file {}\n", l, f);
      (void)os::write_file_atomic(fmt::format("{}/d{:02}/f{:04}.txt", wt->path, f, f * 100), text);
    }
    if (ignored) {
      for (int p = 0; p < kPackages; ++p) {
        std::string dir = fmt::format("{}/node_modules/p{:03}", wt->path, p);
        std::filesystem::create_directories(dir);
        for (int f = 0; f < kFilesEach; ++f)
          std::ofstream(fmt::format("{}/f{:02}.js", dir, f)) << "module.exports = 1;\n";
      }
    }
    Job job = new_job("Bench", "fake", project, wt->path, "p", AgentSpec{});
    job.worktree = *wt;
    job.status = JobStatus::Succeeded;
    jobs->with_jobs([&](JobTable& t) { t.jobs.push_front(job); });
    return job;
  }
};

Bed& bed() {
  static Bed b;
  return b;
}

// Argument: 0 for the reference worktree, 1 for the one with node_modules/.
void BM_merge(benchmark::State& st) {
  Bed& b = bed();
  for (auto _ : st) {
    st.PauseTiming();
    Uuid id = b.worktree_job(st.range(0) != 0).id;
    st.ResumeTiming();
    MergeOutcome out = merge_job(*b.app, *b.jobs, id);
    st.PauseTiming();
    if (out.kind != MergeOutcome::Kind::Merged) st.SkipWithError(out.failure.c_str());
    bench::git(b.project.path, {"reset", "-q", "--hard"});
    st.ResumeTiming();
  }
}

void BM_look_for_own_repositories(benchmark::State& st) {
  Bed& b = bed();
  Job job = b.worktree_job(st.range(0) != 0);
  for (auto _ : st)
    if (nested_repository_refusal(*job.worktree)) st.SkipWithError("a repository was found");
  (void)remove_worktree_and_branch(*job.worktree);
}

}  // namespace

BENCHMARK(BM_merge)
    ->ArgName("ignored_100k")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_look_for_own_repositories)
    ->ArgName("ignored_100k")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();
