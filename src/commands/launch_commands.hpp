// Starting work from the wheel: a slice's recipe, a free ask typed on the
// wheel, and a race of several agents on one task. Each takes what the launch
// needs from the state under `inner`, lets it go, dismisses the wheel and
// hands the recipes to the job runner. The two halves are apart so that the
// commands run the second on the worker.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "config/recipe.hpp"
#include "state/app_state.hpp"

namespace pelk {

// The answers when no project is current.
inline constexpr const char* kPickProjectFirst = "pick a project first (tray → choose project)";
inline constexpr const char* kPickProjectFirstShort = "pick a project first";

// The sentence an ask with a screenshot ends with (after two line feeds).
inline constexpr const char* kScreenshotSentence = "Screenshot of the window I'm looking at: {screenshot}";

// The recipe of a free ask: named "ask: " and the first 36 characters of the
// text; the text as its run, with the screenshot sentence when `screen`; its
// own worktree only when `sandbox` (otherwise no worktree field at all).
Recipe ask_recipe(const std::string& text, const std::string& agent, bool screen, bool sandbox);

// The recipe one racer runs: "race · <agent>", the checkered flag, the task.
Recipe racer_recipe(const std::string& agent, const std::string& text);

// What a launch takes from the state; copies, so the lock can go.
struct LaunchPlan {
  Project project;
  AgentTable agents;
  Capture capture;
  std::vector<Recipe> wheel;
  std::vector<std::string> racers;
};

// The first half of a launch, on the calling thread: the plan from the state,
// and the wheel dismissed. Fails with `no_project`, changing nothing, when no
// project is current. `racers`: pick the race's agents too.
Result<LaunchPlan> plan_launch(AppState& state, const char* no_project, bool racers);

// The second half, the git and process work (the worker's): the recipe, or
// one racer per agent of the plan under one new race id.
void run_launch(AppState& state, LaunchPlan plan, Recipe recipe, std::optional<std::string> ask);
void run_race(AppState& state, LaunchPlan plan, const std::string& text);

// Launches the recipe for the current project with the current wheel's
// recipes for its follow-up steps and `ask` as the value of {ask}. Fails with
// kPickProjectFirst, changing nothing, when no project is current; otherwise
// the wheel is dismissed and the job's own outcome is the job runner's.
Status launch_for_current_project(AppState& state, Recipe recipe, std::optional<std::string> ask);

// Starts one job per racer, each in a worktree of its own, all with one new
// race id. Fails with kPickProjectFirstShort, changing nothing, when no
// project is current.
Status launch_race(AppState& state, const std::string& text);

}  // namespace pelk
