// What the log viewer costs for a job that printed 500 MB: the time of
// viewer_text and the size of its answer, beside the size of the output; and
// the command's whole way to the page scheme, step by step: the text made,
// written as the command's JSON answer, and read back out of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/json.hpp"
#include "commands/viewer.hpp"
#include "jobs/job.hpp"
#include "shell/page_scheme.hpp"

namespace {

using namespace pelk;

constexpr std::size_t kLogBytes = 500u * 1024 * 1024;

// A registry holding one job that printed `bytes` of `line`; its id.
std::string loud_job(JobRegistry& registry, const std::string& line, std::size_t bytes) {
  Job job = new_job("Loud", "fake", Project{"/p/app"}, "/p/app", "go", AgentSpec{"fake-agent"});
  while (job.output.size() < bytes) job.output.append(line);
  job.log = "/p/app/.pelk/out/logs/loud.log";
  std::string id = hyphenated(job.id);
  registry.with_jobs([&](JobTable& t) { t.jobs.push_front(std::move(job)); });
  return id;
}

void BM_viewer_text_500mb_log(benchmark::State& st) {
  JobRegistry registry;
  const std::string id = loud_job(registry, "a line of a very talkative job, number whatever\n", kLogBytes);
  std::size_t answer = 0;
  for (auto _ : st) {
    std::string text = viewer_text(registry, "log", id);
    answer = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  st.counters["log_MB"] = kLogBytes / (1024.0 * 1024);
  st.counters["answer_MB"] = answer / (1024.0 * 1024);
}
BENCHMARK(BM_viewer_text_500mb_log)->Unit(benchmark::kMillisecond)->Iterations(5);

// The viewer_text command's answer as the page scheme gets it, for a log of
// 200 MB of "y" lines (the desktop benchmark's) and of 48-byte lines: the
// text (text_ms), its JSON (json_ms), the text read back (read_ms); beside
// them the JSON writer's literal of the same text (writer_ms).
void BM_viewer_text_answer(benchmark::State& st, const std::string& line) {
  JobRegistry registry;
  const std::string id = loud_job(registry, line, std::size_t{200} << 20);
  using Clock = std::chrono::steady_clock;
  double made = 0, quoted = 0, read = 0, writer = 0;
  std::size_t answer = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    std::string text = viewer_text(registry, "log", id);
    auto t1 = Clock::now();
    std::string json = json_quote(text);
    auto t2 = Clock::now();
    shell::CommandAnswer a{Result<std::string>(std::move(json))};
    Result<std::string> back = shell::viewer_text_of(std::move(a));
    auto t3 = Clock::now();
    std::string reference = Json(*back).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto t4 = Clock::now();
    benchmark::DoNotOptimize(reference.data());
    answer = back ? back->size() : 0;
    benchmark::DoNotOptimize(answer);
    made += std::chrono::duration<double, std::milli>(t1 - t0).count();
    quoted += std::chrono::duration<double, std::milli>(t2 - t1).count();
    read += std::chrono::duration<double, std::milli>(t3 - t2).count();
    writer += std::chrono::duration<double, std::milli>(t4 - t3).count();
  }
  auto n = static_cast<double>(st.iterations());
  st.counters["text_ms"] = made / n;
  st.counters["json_ms"] = quoted / n;
  st.counters["read_ms"] = read / n;
  st.counters["writer_ms"] = writer / n;
  st.counters["answer_MB"] = answer / (1024.0 * 1024);
}
BENCHMARK_CAPTURE(BM_viewer_text_answer, y_lines, std::string("y\n"))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_viewer_text_answer, long_lines, std::string("a line of a very talkative job, number whatever\n"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
