// What the log viewer costs for a job that printed 500 MB: the time of
// viewer_text and the size of its answer, beside the size of the output.
#include <benchmark/benchmark.h>

#include <string>

#include "commands/viewer.hpp"
#include "jobs/job.hpp"

namespace {

using namespace pelk;

constexpr std::size_t kLogBytes = 500u * 1024 * 1024;

void BM_viewer_text_500mb_log(benchmark::State& st) {
  JobRegistry registry;
  Job job = new_job("Loud", "fake", Project{"/p/app"}, "/p/app", "go", AgentSpec{"fake-agent"});
  const std::string line = "a line of a very talkative job, number whatever\n";
  while (job.output.size() < kLogBytes) job.output.append(line);
  job.log = "/p/app/.pelk/out/logs/loud.log";
  const std::string id = hyphenated(job.id);
  const double log_mb = job.output.size() / (1024.0 * 1024);
  registry.with_jobs([&](JobTable& t) { t.jobs.push_front(std::move(job)); });

  std::size_t answer = 0;
  for (auto _ : st) {
    std::string text = viewer_text(registry, "log", id);
    answer = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  st.counters["log_MB"] = log_mb;
  st.counters["answer_MB"] = answer / (1024.0 * 1024);
}
BENCHMARK(BM_viewer_text_500mb_log)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
