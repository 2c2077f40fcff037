// The program as it runs for the user (pages, tray, hot key), with a flood of
// job output started once it is set up, for the flood benchmark. A 1 ms
// timer on the UI thread measures the longest gap between two of its
// iterations while the jobs run (from 3 s after the start, once the pages have loaded,
// or later: once the file PELK_FLOOD_GO names exists, when it names one).
//   pelk_flood SHAPE BYTES [JOBS] [stream]
//     lines  BYTES in lines of 100 bytes      nolf  BYTES without a line feed
//     lf     BYTES of line feeds alone        tick  JOBS jobs, each printing a
//                                                   line every millisecond
//                                                   until BYTES lines
// With PELK_FLOOD_LISTED=N, N finished jobs are listed before the flood.
// Prints "flood started", then "flood done SECONDS JOBS FAILED", "cpu PELK
// WEB" (seconds of user and system time while the jobs ran), "ui worst gap MS
// over N iterations" and "log bytes N" (the jobs' log files, heads included),
// then keeps running until it is ended.
#include <glib.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/setup.hpp"
#include "commands/invoke.hpp"
#include "jobs/job.hpp"
#include "jobs/launch.hpp"
#include "os/os.hpp"
#include "state/app_state.hpp"

using namespace pelk;

namespace {

using Clock = std::chrono::steady_clock;

// User and system time in seconds of this process and, apart, of its web
// processes (the WebKit processes among its descendants: the sandbox puts
// its own process between).
std::pair<double, double> cpu_seconds() {
  struct Proc {
    long ppid;
    std::string comm;
    double seconds;
  };
  std::map<long, Proc> procs;
  double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto text = os::read_file(e.path().string() + "/stat", 4096);
    if (!text) continue;
    // pid (comm) state ppid ... utime stime: fields 4, 14 and 15.
    auto open = text->find('('), close = text->rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text->substr(close + 2));
    std::vector<std::string> f{std::istream_iterator<std::string>(rest), std::istream_iterator<std::string>()};
    if (f.size() < 13) continue;
    procs[std::stol(name)] = {std::stol(f[1]), text->substr(open + 1, close - open - 1),
                              (std::stod(f[11]) + std::stod(f[12])) / hz};
  }
  auto descends = [&](long pid) {
    for (int depth = 0; depth < 16 && pid > 1; ++depth) {
      auto it = procs.find(pid);
      if (it == procs.end()) return false;
      pid = it->second.ppid;
      if (pid == getpid()) return true;
    }
    return false;
  };
  double own = procs.count(getpid()) ? procs[getpid()].seconds : 0, web = 0;
  for (const auto& [pid, p] : procs)
    if (p.comm.rfind("WebKit", 0) == 0 && descends(pid)) web += p.seconds;
  return {own, web};
}

struct Probe {
  std::atomic<bool> running{true};
  Clock::time_point last;  // UI thread only, once the timer runs
  std::atomic<long> worst_us{0};
  std::atomic<long> iterations{0};
};

gboolean tick(gpointer data) {
  auto* p = static_cast<Probe*>(data);
  auto now = Clock::now();
  long gap = std::chrono::duration_cast<std::chrono::microseconds>(now - p->last).count();
  if (gap > p->worst_us) p->worst_us = gap;
  p->last = now;
  ++p->iterations;
  return p->running ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

std::string command_for(const std::string& shape, const std::string& bytes) {
  if (shape == "lines") return "yes \"$(printf 'x%.0s' $(seq 1 99))\" | head -c " + bytes;
  if (shape == "nolf") return "head -c " + bytes + " /dev/zero | tr '\\0' x";
  if (shape == "lf") return "head -c " + bytes + " /dev/zero | tr '\\0' '\\n'";
  // One line a millisecond, without a process per line.
  return "perl -e '$|=1; for my $i (1.." + bytes + ") { print \"line $i\\n\"; select(undef,undef,undef,0.001) }'";
}

void flood(shell::App& app, Probe& probe, std::string shape, std::string bytes, int jobs, bool stream) {
  auto state = shell::app_state(app);
  Project project;
  project.name = "flood";
  project.path = os::join(std::filesystem::temp_directory_path().string(), "pelk-flood-" + std::to_string(getpid()));
  (void)os::create_dirs(project.path);
  AgentTable agents{
      {"flood", AgentSpec{command_for(shape, bytes) + (stream ? " # stream-json" : ""), AgentMode::Background}}};
  Recipe r;
  r.name = "Flood";
  r.agent = "flood";
  r.run = "flood";
  if (const char* listed = std::getenv("PELK_FLOOD_LISTED")) {
    int n = std::atoi(listed);
    state->jobs->with_jobs([&](JobTable& t) {
      for (int i = 0; i < n; ++i) {
        Job j = new_job("Listed job " + std::to_string(i), "flood", project, project.path, "", agents.at("flood"));
        j.status = JobStatus::Succeeded;  // so "failed" counts only the flood's jobs
        j.last_step = "listed before the flood, line " + std::to_string(i);
        j.ended = j.started;
        t.jobs.push_back(std::move(j));
      }
    });
  }
  // The pages have loaded by now. A benchmark that sets things up first names
  // a file that it makes when it is ready (PELK_FLOOD_GO; a minute at most).
  std::this_thread::sleep_for(std::chrono::seconds(3));
  if (const char* go = std::getenv("PELK_FLOOD_GO"))
    for (int i = 0; i < 6000 && !std::filesystem::exists(go); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  probe.last = Clock::now();
  g_timeout_add(1, tick, &probe);
  std::printf("flood started\n");
  std::fflush(stdout);
  auto start = Clock::now();
  auto cpu_start = cpu_seconds();
  for (int i = 0; i < jobs; ++i) launch_recipe(*state, r, project, agents, Capture{}, {});
  int failed = 0;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bool all_ended = state->jobs->with_jobs([&](JobTable& t) {
      if (!t.running.empty()) return false;
      bool ended = true;
      failed = 0;
      for (const Job& j : t.jobs) {
        if (j.status == JobStatus::Running) ended = false;
        if (j.status == JobStatus::Failed) ++failed;
      }
      return ended;
    });
    if (all_ended) break;
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  auto cpu_end = cpu_seconds();
  probe.running = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::uintmax_t log_bytes = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(project.path + "/.pelk/out/logs", ec))
    log_bytes += e.file_size(ec);
  std::printf("flood done %.3f %d %d\ncpu %.2f %.2f\nui worst gap %.1f ms over %ld iterations\nlog bytes %ju\n",
              seconds, jobs, failed, cpu_end.first - cpu_start.first, cpu_end.second - cpu_start.second,
              static_cast<double>(probe.worst_us) / 1000, probe.iterations.load(), log_bytes);
  std::fflush(stdout);
  std::filesystem::remove_all(project.path, ec);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: pelk_flood lines|nolf|lf|tick BYTES [JOBS] [stream]\n");
    return 2;
  }
  std::string shape = args[1], bytes = args[2];
  int jobs = args.size() > 3 ? std::stoi(args[3]) : 1;
  bool stream = args.size() > 4 && args[4] == "stream";
  // Found by the desktop tools as the program itself.
  g_set_prgname("pelk");
  static Probe probe;
  // The program's own arguments: none.
  return run_app({args[0]}, invoke_handler, [=](shell::App& app) {
    std::thread([&app, shape, bytes, jobs, stream] { flood(app, probe, shape, bytes, jobs, stream); }).detach();
  });
}
