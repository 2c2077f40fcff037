// The records the pages fetch again on every `jobs` event: wheel_state,
// menu_state and the jobs ring, answered through the command handler with
// 10 to 10,000 jobs in the registry, and the `jobs` event's payload: written
// from the kept records with one job's last step changed each time (as while
// a job prints), beside the same list written from a fresh snapshot. Each of
// the first 1,000 jobs carries 64 KiB of output and a long prompt, as a real
// agent's job does, so a view that copied whole jobs would show here (the
// rest carry 1 KiB, to keep the bench in memory). Reports the time per answer
// and its size in bytes.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>

#include "commands/invoke.hpp"
#include "jobs/job.hpp"
#include "jobs/job_view.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"

namespace {

using namespace pelk;
namespace headless = shell::headless;

struct Bed {
  std::shared_ptr<shell::App> app = headless::make_app();
  std::shared_ptr<AppState> state = std::make_shared<AppState>();

  explicit Bed(int jobs) {
    state->app = app.get();
    state->jobs = std::make_shared<JobRegistry>();
    shell::manage_state(*app, state);
    headless::set_command_handler(*app, invoke_handler);
    Project project{"/home/me/src/app", ProjectKind::Node, "app"};
    state->inner.project = project;
    const std::string output(64 << 10, 'x'), short_output(1 << 10, 'x');
    for (int i = 0; i < jobs; ++i) {
      Job j = new_job("Fix the flaky test number " + std::to_string(i), i % 3 ? "claude" : "codex", project,
                      project.path, std::string(4096, 'p'),
                      AgentSpec{"claude -p \"$PELK_PROMPT\"", AgentMode::Background});
      j.status = i % 10 == 0 ? JobStatus::Running : (i % 4 ? JobStatus::Succeeded : JobStatus::Failed);
      j.output = i < 1000 ? output : short_output;
      j.last_step = "running the tests again, this time with the seed fixed";
      if (i % 5 == 0) j.worktree = Worktree{project.path, "/home/me/.pelk/worktrees/app/x", "pelk/fix-abcdef", "abc"};
      state->jobs->with_jobs([&](JobTable& t) { t.jobs.push_back(std::move(j)); });
    }
  }
};

void run(benchmark::State& st, const char* name, const char* args) {
  Bed bed(static_cast<int>(st.range(0)));
  std::size_t bytes = 0;
  for (auto _ : st) {
    auto r = headless::invoke(*bed.app, name, args);
    if (!r) st.SkipWithError(r.error().c_str());
    bytes = r->size();
    benchmark::DoNotOptimize(r);
  }
  st.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_WheelState(benchmark::State& st) { run(st, "wheel_state", R"({"ring":"jobs"})"); }
void BM_MenuState(benchmark::State& st) { run(st, "menu_state", "{}"); }
void BM_JobsRing(benchmark::State& st) { run(st, "ring", R"({"kind":"jobs"})"); }

// The payload as the `jobs` event makes it while the first job prints.
void BM_JobsPayload(benchmark::State& st) {
  Bed bed(static_cast<int>(st.range(0)));
  std::size_t bytes = 0;
  int n = 0;
  for (auto _ : st) {
    bed.state->jobs->with_jobs([&](JobTable& t) { t.jobs.front().last_step = "line " + std::to_string(++n); });
    std::string out;
    job_records().write(*bed.state->jobs, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  st.counters["answer_bytes"] = static_cast<double>(bytes);
}

// The reference: the same list snapshotted and written whole.
void BM_JobsPayloadWrittenWhole(benchmark::State& st) {
  Bed bed(static_cast<int>(st.range(0)));
  std::size_t bytes = 0;
  for (auto _ : st) {
    std::string out;
    serialize_job_views(snapshot_jobs(*bed.state->jobs), out);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  st.counters["answer_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_WheelState)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuState)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsRing)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsPayload)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsPayloadWrittenWhole)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
