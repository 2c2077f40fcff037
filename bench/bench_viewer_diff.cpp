// What "what changed" costs for a checkout where one file of millions of
// lines changed throughout: viewer_text's time and answer, beside git's own
// whole diff of the same checkout (what the viewer used to wait for and send).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_repo.hpp"
#include "commands/viewer.hpp"
#include "jobs/job.hpp"

namespace {

using namespace pelk;

constexpr int kLines = 3'000'000;

struct HugeChange {
  Project project;
  std::string root;
  HugeChange() {
    root = bench::make_repo(100, project);
    auto write_lines = [&](const char* word) {
      std::string text;
      for (int i = 0; i < kLines; ++i) text += fmt::format("{} {}\n", word, i);
      (void)os::write_file_atomic(project.path + "/data.txt", text);
    };
    write_lines("before");
    bench::git(project.path, {"add", "-A"});
    bench::git(project.path, {"commit", "-q", "-m", "data"});
    write_lines("after");
  }
  ~HugeChange() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

HugeChange& bed() {
  static HugeChange b;
  return b;
}

void BM_viewer_text_huge_change(benchmark::State& st) {
  JobRegistry registry;
  const std::string arg = "tree:" + bed().project.path;
  std::size_t bytes = 0;
  for (auto _ : st) bytes = viewer_text(registry, "diff", arg).size();
  st.counters["answer_MB"] = bytes / (1024.0 * 1024);
}

void BM_git_whole_diff_reference(benchmark::State& st) {
  const std::string folder = bed().project.path;
  std::size_t bytes = 0;
  for (auto _ : st) bytes = run_git({"diff", "--no-color", "HEAD", "--"}, folder).text.size();
  st.counters["answer_MB"] = bytes / (1024.0 * 1024);
}

BENCHMARK(BM_viewer_text_huge_change)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_git_whole_diff_reference)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
