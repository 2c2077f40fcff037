// Starting a slice's recipe, a free ask and a race.
#include "commands/launch_commands.hpp"

#include "app/wheel.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "config/default_wheels.hpp"
#include "jobs/launch.hpp"
#include "jobs/race.hpp"
#include "os/os.hpp"
#include "page_records/pick_racers.hpp"

namespace pelk {

namespace {

// Counted in code points, not bytes.
constexpr std::size_t kAskNameChars = 36;

}  // namespace

Recipe ask_recipe(const std::string& text, const std::string& agent, bool screen, bool sandbox) {
  // The cut is made on code points so that no multibyte character is split. A text of 40
  // characters keeps its first 36, and one of 36 or fewer is used as given.
  std::u32string chars = to_u32(text);
  Recipe r;
  r.name = "ask: " +
           (chars.size() <= kAskNameChars ? text : from_u32(std::u32string_view(chars).substr(0, kAskNameChars)));
  r.icon = "text.bubble";
  r.agent = agent;
  r.run = screen ? text + "\n\n" + kScreenshotSentence : text;
  if (sandbox) r.worktree = true;
  return r;
}

Recipe racer_recipe(const std::string& agent, const std::string& text) {
  return make_recipe("race · " + agent, "flag.checkered", agent, text);
}

Result<LaunchPlan> plan_launch(AppState& state, const char* no_project, bool racers) {
  std::optional<std::vector<std::string>> race;
  // Only copies leave the lambda, so nothing in the plan refers into the session once with_inner
  // returns.
  std::optional<LaunchPlan> plan = with_inner(state, [&](WheelSession& in) -> std::optional<LaunchPlan> {
    if (!in.project) return std::nullopt;
    LaunchPlan p;
    p.project = *in.project;
    // A race plan takes the configured racers and no wheel recipes, and a single launch takes the
    // reverse.
    if (racers) race = in.wheel_config.race;
    p.agents = in.agent_table;
    p.capture = in.capture;
    if (!racers) p.wheel = in.wheel_config.wheel;
    return p;
  });
  if (!plan) return fail(no_project);
  // Picked with no lock held: that looks on PATH.
  if (racers) plan->racers = pick_racers(plan->agents, race);
  // The wheel is dismissed only once a plan exists and the session has been let go.
  dismiss_wheel(*state.app);
  return std::move(*plan);
}

void run_launch(AppState& state, LaunchPlan plan, Recipe recipe, std::optional<std::string> ask) {
  LaunchOptions options;
  options.recipes = std::move(plan.wheel);
  options.ask = std::move(ask);
  (void)launch_recipe(state, std::move(recipe), plan.project, plan.agents, plan.capture, std::move(options));
}

void run_race(AppState& state, LaunchPlan plan, const std::string& text) {
  // One id is shared by every racer of this start.
  Uuid race = os::new_uuid();
  // A racer that ends before its rivals are listed must not call the race.
  begin_race_start(*state.jobs, race);
  for (const std::string& agent : plan.racers) {
    LaunchOptions options;
    // Isolation is set for each racer here, while a plain launch leaves it to the recipe.
    options.isolate = true;
    options.race = race;
    (void)launch_recipe(state, racer_recipe(agent, text), plan.project, plan.agents, plan.capture, std::move(options));
  }
  // The race is announced here only when end_race_start returns true and an app is present, the
  // case a racer's own end could not call while the start was still open.
  if (end_race_start(*state.jobs, race) && state.app) announce_race_over(*state.app, plan.project.name);
}

Status launch_for_current_project(AppState& state, Recipe recipe, std::optional<std::string> ask) {
  // Both halves run on the calling thread here, unlike the page commands, which run the second
  // half on the worker.
  PELK_ASSIGN_OR_RETURN(LaunchPlan plan, plan_launch(state, kPickProjectFirst, false));
  run_launch(state, std::move(plan), std::move(recipe), std::move(ask));
  return {};
}

Status launch_race(AppState& state, const std::string& text) {
  PELK_ASSIGN_OR_RETURN(LaunchPlan plan, plan_launch(state, kPickProjectFirstShort, true));
  run_race(state, std::move(plan), text);
  return {};
}

}  // namespace pelk
