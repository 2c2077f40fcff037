// How long the thread that calls the commands (the UI thread in the program)
// goes without running while git works: a loop standing for the UI loop calls
// the command, then runs every millisecond until the answer comes, and the
// longest gap between two of its runs is set beside the work's own duration
// (call to answer). Two cases: a merge of a job's worktree on a repository of
// 10,000 files with a 1,000-line change, and a race of 100 racers (a worktree
// and a job each) on a small repository; beside them the same loop with
// nothing to wait for, the machine's own noise.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bench_repo.hpp"
#include "commands/invoke.hpp"
#include "jobs/git.hpp"
#include "jobs/job.hpp"
#include "jobs/kill_jobs.hpp"
#include "jobs/worktree.hpp"
#include "os/os.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"

namespace {

using namespace pelk;
using Clock = std::chrono::steady_clock;
namespace headless = shell::headless;

// A temporary HOME and a committed project of `files` files, with the
// program's state and the command handler on a headless shell.
struct Bed {
  std::string root;
  Project project;
  std::shared_ptr<shell::App> app = headless::make_app();
  std::shared_ptr<AppState> state = std::make_shared<AppState>();

  explicit Bed(int files) {
    root = bench::make_repo(files, project);
    state->app = app.get();
    state->jobs = std::make_shared<JobRegistry>();
    shell::manage_state(*app, state);
    headless::set_command_handler(*app, invoke_handler);
    with_inner(*state, [&](WheelSession& in) { in.project = project; });
  }
  ~Bed() {
    kill_all_jobs(*state->jobs);
    state->work.stop();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

struct Gap {
  double worst_ms = 0;
  double work_ms = 0;
};

// The stand-in UI loop: the call, then a run every millisecond until the
// answer is there.
Gap loop_until_answered(shell::App& app, const std::string& name, const std::string& args) {
  auto start = Clock::now();
  auto pending = headless::invoke_later(app, name, args);
  auto last = Clock::now();
  double worst = std::chrono::duration<double, std::milli>(last - start).count();
  while (!pending.ready()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto now = Clock::now();
    worst = std::max(worst, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  return Gap{worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
}

void report(benchmark::State& st, const std::vector<Gap>& gaps) {
  double worst = 0, work = 0;
  for (const Gap& g : gaps) {
    worst = std::max(worst, g.worst_ms);
    work += g.work_ms;
  }
  st.counters["ui_worst_gap_ms"] = worst;
  st.counters["work_ms"] = gaps.empty() ? 0 : work / static_cast<double>(gaps.size());
}

void BM_merge_ui_gap(benchmark::State& st) {
  Bed b(10000);
  std::vector<Gap> gaps;
  for (auto _ : st) {
    st.PauseTiming();
    Result<Worktree> wt = create_worktree(b.project, "bench");
    if (!wt) throw std::runtime_error(wt.error());
    for (int f = 0; f < 10; ++f) {
      std::string text;
      for (int l = 0; l < 100; ++l) text += fmt::format("changed line {} of file {}\n", l, f);
      (void)os::write_file_atomic(fmt::format("{}/d{:02}/f{:04}.txt", wt->path, f, f * 100), text);
    }
    Job job = new_job("Bench", "fake", b.project, wt->path, "p", AgentSpec{});
    job.worktree = *wt;
    job.status = JobStatus::Succeeded;
    Uuid id = job.id;
    b.state->jobs->with_jobs([&](JobTable& t) { t.jobs.push_front(std::move(job)); });
    st.ResumeTiming();
    gaps.push_back(loop_until_answered(*b.app, "pelk_action", R"({"run":"merge:)" + hyphenated(id) + "\"}"));
    st.PauseTiming();
    bench::git(b.project.path, {"reset", "-q", "--hard"});
    st.ResumeTiming();
  }
  report(st, gaps);
}

void BM_race_100_ui_gap(benchmark::State& st) {
  Bed b(100);
  AgentTable agents;
  std::vector<std::string> racers;
  for (int i = 0; i < 100; ++i) {
    racers.push_back(fmt::format("racer-{:03}", i));
    agents[racers.back()] = AgentSpec{"true", AgentMode::Background};
  }
  with_inner(*b.state, [&](WheelSession& in) {
    in.agent_table = agents;
    in.wheel_config.race = racers;
  });
  std::vector<Gap> gaps;
  for (auto _ : st) {
    gaps.push_back(loop_until_answered(*b.app, "race", R"({"text":"make it fast"})"));
    st.PauseTiming();
    // Every racer's job ends before the next race.
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (b.state->jobs->with_jobs([](JobTable& t) { return t.running.empty(); })) break;
    }
    st.ResumeTiming();
  }
  report(st, gaps);
}

// The reference: the same loop for two seconds with nothing to wait for (the
// machine's own scheduling noise).
void BM_idle_ui_gap(benchmark::State& st) {
  std::vector<Gap> gaps;
  for (auto _ : st) {
    auto start = Clock::now(), last = start;
    double worst = 0;
    while (Clock::now() - start < std::chrono::seconds(2)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      auto now = Clock::now();
      worst = std::max(worst, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    gaps.push_back(Gap{worst, 2000});
  }
  report(st, gaps);
}

}  // namespace

BENCHMARK(BM_idle_ui_gap)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_merge_ui_gap)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_race_100_ui_gap)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
