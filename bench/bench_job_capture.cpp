// Output capture of a background job end to end: the fake agent writes 100 MB
// of 100-byte lines, and the job's readers decode, log, append and announce
// every read. Reports the capture throughput and the `jobs` events sent to the
// pages (a count, and a rate per second of run time), for a plain job and for
// a stream job (its lines are not JSON, so each is decoded and passed on).
// Beside each figure: the same output of the same program through a plain pipe
// to `cat`, timed in the same iteration, how many times slower the capture is
// and its speed as a share of the pipe's, so the figure reads the same on a
// slower machine. A 1 GiB job shows
// what the program keeps of a job's output: its resident memory before and
// after, beside the output's size (the log file holds it all).
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "jobs/job.hpp"
#include "jobs/launch.hpp"
#include "os/os.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"

namespace {

using namespace pelk;
namespace headless = shell::headless;

constexpr std::size_t kBytes = 100u << 20;

// A temporary HOME whose ~/.local/bin holds the fake agent.
struct Bed {
  std::string root, home;
  Project project;
  Bed() {
    char tmpl[] = "/tmp/pelk-bench-XXXXXX";
    root = mkdtemp(tmpl);
    home = root + "/home";
    (void)os::create_dirs(home + "/.local/bin");
    // The source tree is found from this file's own (absolute) path.
    auto source = std::filesystem::path(__FILE__).parent_path().parent_path();
    std::filesystem::copy_file(source / "tests/unit/fixtures/jobs/fake_agent", home + "/.local/bin/fake-agent");
    ::chmod((home + "/.local/bin/fake-agent").c_str(), 0755);
    project.path = root + "/proj";
    project.name = "proj";
    (void)os::create_dirs(project.path);
    os::set_env("HOME", home);
  }
  ~Bed() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

// Seconds for the fake agent's flood to pass through a pipe to `cat`.
double pipe_seconds(const Bed& bed) {
  std::string line = bed.home + "/.local/bin/fake-agent --flood " + std::to_string(kBytes) + " | cat >/dev/null";
  auto start = std::chrono::steady_clock::now();
  if (std::system(line.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A headless program with its state, running one flood job.
struct Flood {
  std::shared_ptr<shell::App> app = headless::make_app();
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  std::optional<Uuid> id;
  std::chrono::steady_clock::time_point start;

  Flood(const Bed& bed, const std::string& command) {
    state->app = app.get();
    state->jobs = std::make_shared<JobRegistry>();
    shell::manage_state(*app, state);
    Recipe r;
    r.name = "Flood";
    r.agent = "fake";
    r.run = "x";
    start = std::chrono::steady_clock::now();
    id = launch_recipe(*state, r, bed.project, {{"fake", AgentSpec{command, AgentMode::Background}}}, Capture{}, {});
  }
  // Seconds from the launch until the job's threads have ended.
  double wait() {
    state->jobs->join_threads();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

void capture(benchmark::State& st, const std::string& command) {
  Bed bed;
  double events = 0, seconds = 0, piped = 0;
  for (auto _ : st) {
    st.PauseTiming();
    piped += pipe_seconds(bed);
    st.ResumeTiming();
    Flood flood(bed, command);
    auto& [app, state, id, start] = flood;
    if (!id) {
      st.SkipWithError("the job did not start");
      break;
    }
    auto took = flood.wait();
    st.SetIterationTime(took);
    seconds += took;

    std::size_t n = 0;
    for (const auto& e : headless::log_of(*app, "emit"))
      if (e.args.at(0) == "jobs") ++n;
    events += static_cast<double>(n);
    if (state->jobs->with_jobs([](JobTable& t) { return t.jobs.front().status; }) != JobStatus::Succeeded)
      st.SkipWithError("the job failed");
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(kBytes));
  st.counters["jobs_events"] = benchmark::Counter(events / static_cast<double>(st.iterations()));
  st.counters["jobs_events_per_s"] = benchmark::Counter(seconds > 0 ? events / seconds : 0);
  double mib = static_cast<double>(kBytes >> 20) * static_cast<double>(st.iterations());
  st.counters["pipe_MiB_per_s"] = benchmark::Counter(piped > 0 ? mib / piped : 0);
  st.counters["times_below_pipe"] = benchmark::Counter(piped > 0 ? seconds / piped : 0);
  st.counters["pct_of_pipe"] = benchmark::Counter(seconds > 0 ? 100 * piped / seconds : 0);
}

void BM_PlainJobCapture(benchmark::State& st) {
  capture(st, "fake-agent --flood " + std::to_string(kBytes) + " --exit 0");
}

void BM_StreamJobCapture(benchmark::State& st) {
  capture(st, "fake-agent --flood " + std::to_string(kBytes) + " --exit 0 # stream-json");
}

// A field of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double status_mib(const std::string& field) {
  auto text = os::read_file("/proc/self/status");
  if (!text) return 0;
  auto at = text->find(field + ":");
  if (at == std::string::npos) return 0;
  return std::strtod(text->c_str() + at + field.size() + 1, nullptr) / 1024.0;
}

void BM_GiBJobMemory(benchmark::State& st) {
  constexpr std::size_t kGiB = std::size_t{1} << 30;
  Bed bed;
  for (auto _ : st) {
    double before = status_mib("VmRSS");
    Flood flood(bed, "fake-agent --flood " + std::to_string(kGiB) + " --exit 0");
    auto& [app, state, id, start] = flood;
    if (!id) {
      st.SkipWithError("the job did not start");
      break;
    }
    st.SetIterationTime(flood.wait());
    double after = status_mib("VmRSS");
    auto sizes = state->jobs->with_job(*id, [](const Job& j) {
      return std::pair<std::size_t, std::size_t>(j.output.size(), j.output.size() - j.output.left_out());
    });
    if (!sizes) {
      st.SkipWithError("the job is gone");
      break;
    }
    auto log_size = state->jobs->with_job(*id, [](const Job& j) { return j.log.value_or(""); });
    std::error_code ec;
    st.counters["output_MiB"] = benchmark::Counter(static_cast<double>(sizes->first) / (1 << 20));
    st.counters["kept_MiB"] = benchmark::Counter(static_cast<double>(sizes->second) / (1 << 20));
    st.counters["log_MiB"] = benchmark::Counter(
        static_cast<double>(std::filesystem::file_size(log_size.value_or(""), ec)) / (1 << 20));
    st.counters["rss_before_MiB"] = benchmark::Counter(before);
    st.counters["rss_after_MiB"] = benchmark::Counter(after);
    st.counters["rss_growth_MiB"] = benchmark::Counter(after - before);
    st.counters["rss_peak_MiB"] = benchmark::Counter(status_mib("VmHWM"));
    // The test shell records every event it is asked to send (the real one
    // does not): that record is part of the growth above.
    double recorded = 0;
    for (const auto& e : headless::log_of(*app, "emit"))
      for (const auto& a : e.args) recorded += static_cast<double>(a.size());
    st.counters["shell_record_MiB"] = benchmark::Counter(recorded / (1 << 20));
  }
}

BENCHMARK(BM_PlainJobCapture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StreamJobCapture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GiBJobMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
