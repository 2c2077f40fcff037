// What "what changed" costs for three checkouts: one where a file of millions
// of lines changed throughout (too big to diff: it is only named), one where a
// file just under the size limit changed on every line (a dense change whose
// diff is several times the answer's budget), and one of many changed files
// whose diff together is far past the budget. Each beside git's own whole
// diff of the same checkout, in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_repo.hpp"
#include "commands/viewer.hpp"
#include "jobs/job.hpp"

namespace {

using namespace pelk;

// A committed file rewritten in the working tree, beside a small edit.
struct ChangedCheckout {
  Project project;
  std::string root;
  template <class Write>
  explicit ChangedCheckout(Write write) {
    root = bench::make_repo(100, project);
    (void)os::write_file_atomic(project.path + "/data.txt", write(false));
    bench::git(project.path, {"add", "-A"});
    bench::git(project.path, {"commit", "-q", "-m", "data"});
    (void)os::write_file_atomic(project.path + "/data.txt", write(true));
    (void)os::write_file_atomic(project.path + "/d00/f0001.txt", "file 1\nline two, edited\n");
  }
  ~ChangedCheckout() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

// 3,000,000 numbered lines (some 30 MB), every one changed.
ChangedCheckout& huge() {
  static ChangedCheckout c([](bool after) {
    std::string text;
    for (int i = 0; i < 3'000'000; ++i) text += fmt::format("{} {}\n", after ? "after" : "before", i);
    return text;
  });
  return c;
}

// 2,000,000 lines "a" (3.8 MB) become "b": a diff of 12 MB.
ChangedCheckout& dense() {
  static ChangedCheckout c([](bool after) {
    std::string text;
    for (int i = 0; i < 2'000'000; ++i) text += after ? "b\n" : "a\n";
    return text;
  });
  return c;
}

// 1,000 files of 1,000 lines, every line changed: a diff of 76 MB in files
// that each fit the budget; the diff is cut where the budget ends.
ChangedCheckout& many() {
  static ChangedCheckout c([](bool after) { return std::string(after ? "b\n" : "a\n"); });
  static const bool written = [] {
    auto write_all = [](const char* word) {
      for (int f = 0; f < 1000; ++f) {
        std::string text;
        for (int i = 0; i < 1000; ++i) text += fmt::format("{} {} of file {} in a changed file\n", word, i, f);
        (void)os::write_file_atomic(fmt::format("{}/m{:04}.txt", c.project.path, f), text);
      }
    };
    write_all("line");
    bench::git(c.project.path, {"add", "-A"});
    bench::git(c.project.path, {"commit", "-q", "-m", "many"});
    write_all("LINE");
    return true;
  }();
  (void)written;
  return c;
}

void viewer_answer(benchmark::State& st, ChangedCheckout& c) {
  JobRegistry registry;
  const std::string arg = "tree:" + c.project.path;
  std::size_t bytes = 0;
  for (auto _ : st) bytes = viewer_text(registry, "diff", arg).size();
  st.counters["answer_MB"] = bytes / (1024.0 * 1024);
}

void git_alone(benchmark::State& st, ChangedCheckout& c) {
  std::size_t bytes = 0;
  for (auto _ : st) bytes = run_git({"diff", "--no-color", "HEAD", "--"}, c.project.path).text.size();
  st.counters["answer_MB"] = bytes / (1024.0 * 1024);
}

void BM_viewer_text_huge_change(benchmark::State& st) { viewer_answer(st, huge()); }
void BM_git_whole_diff_reference(benchmark::State& st) { git_alone(st, huge()); }
void BM_viewer_text_dense_change(benchmark::State& st) { viewer_answer(st, dense()); }
void BM_git_dense_diff_reference(benchmark::State& st) { git_alone(st, dense()); }
void BM_viewer_text_many_changed_files(benchmark::State& st) { viewer_answer(st, many()); }
void BM_git_many_files_reference(benchmark::State& st) { git_alone(st, many()); }

BENCHMARK(BM_viewer_text_huge_change)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_git_whole_diff_reference)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Alternating, so that a busy spell of the machine weighs on both alike.
BENCHMARK(BM_git_dense_diff_reference)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_viewer_text_dense_change)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_git_dense_diff_reference)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_viewer_text_dense_change)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_git_many_files_reference)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_viewer_text_many_changed_files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
