// Reading a large .pelk.yml (the UI thread does this at every hot-key press)
// and writing recipes for the pages. Figures per file; one frame is 16 ms.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "config/default_wheels.hpp"
#include "config/pelk_file_yaml.hpp"
#include "config/recipe_json.hpp"
#include "config/recipe_yaml.hpp"

namespace {

using namespace pelk;

// Returns a file holding only the given wheel; its agents, race and other fields are left at their
// defaults.
PelkFile wheel_only(std::vector<Recipe> wheel) {
  PelkFile f;
  f.wheel = std::move(wheel);
  return f;
}

// `slices` top-level recipes, each with eight children (one of which has its
// own children) and a mixed `then` list; an agents map and a race list.
PelkFile large_file(int slices) {
  // With slices = 100 this gives 100 top-level recipes, each with 8 children, one leaf under the
  // first child and one inline `then` step: 11 recipes per slice. The agent alternates by parity
  // (odd i is codex), worktree is on for i = 0, 3, 6, … and confirm is true for even i.
  PelkFile f;
  for (int i = 0; i < slices; ++i) {
    Recipe r = make_recipe("Slice " + std::to_string(i), "checklist", i % 2 ? "codex" : "claude",
                           "Review the uncommitted changes in this repo for bugs: write them to .pelk/out/r" +
                               std::to_string(i) + ".md.");
    std::vector<Recipe> children;
    for (int c = 0; c < 8; ++c) {
      Recipe child = make_recipe("Child " + std::to_string(c), "play", "local", "npm run task-" + std::to_string(c));
      if (c == 0) child.children = std::vector<Recipe>{make_recipe("Leaf", "film", "ghostty", "echo leaf\necho two")};
      children.push_back(std::move(child));
    }
    r.children = std::move(children);
    r.worktree = i % 3 == 0;
    Recipe step = make_recipe("Push", "icloud.and.arrow.up", "local", "git push");
    step.confirm = Confirm{std::string("push it?")};
    // The `then` list mixes a step that names another recipe by string with a whole recipe boxed
    // inline, so both forms of ChainStep reach the writer and the reader.
    r.then = std::vector<ChainStep>{ChainStep{std::string("Tests")}, ChainStep{Box<Recipe>(step)}};
    r.confirm = Confirm{i % 2 == 0};
    f.wheel.push_back(std::move(r));
  }
  f.agents = AgentTable{{"reviewer", AgentSpec{"claude -p \"$PELK_PROMPT\"", AgentMode::Background}},
                        {"shell", AgentSpec{"eval \"$PELK_PROMPT\"", AgentMode::Terminal}}};
  f.race = std::vector<std::string>{"claude", "codex"};
  return f;
}

void BM_ReadLargePelkFile(benchmark::State& state) {
  // The YAML is written once, outside the timed loop, so each iteration times only the read of the
  // same text.
  std::string text = *write_pelk_file_yaml(large_file(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto f = yaml_read_pelk_file(text);
    if (!f) state.SkipWithError(f.error().c_str());
    benchmark::DoNotOptimize(f);
  }
  // Bytes processed is iterations × the text's size, so the report shows a read rate, and file_kib
  // shows how big the file each figure is for.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["file_kib"] = static_cast<double>(text.size()) / 1024.0;
}
BENCHMARK(BM_ReadLargePelkFile)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_WriteDefaultWheelFile(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration builds the default Node wheel and also writes it, so both costs fall in the
    // figure.
    auto text = write_pelk_file_yaml(wheel_only(default_wheel(ProjectKind::Node)));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteDefaultWheelFile)->Unit(benchmark::kMicrosecond);

void BM_RecipeJsonRoundTrip(benchmark::State& state) {
  PelkFile f = large_file(8);
  for (auto _ : state) {
    // Each of the 8 top-level recipes, children included, is written to JSON, parsed by nlohmann
    // and read back into a Recipe, all within the timing.
    for (const Recipe& r : f.wheel) {
      std::string out;
      (void)write_recipe_json(r, out);
      auto back = read_recipe(nlohmann::json::parse(out));
      benchmark::DoNotOptimize(back);
    }
  }
}
BENCHMARK(BM_RecipeJsonRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
