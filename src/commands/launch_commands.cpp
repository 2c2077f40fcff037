// Starting a slice's recipe, a free ask and a race.
#include "commands/launch_commands.hpp"

#include "app/wheel.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "config/default_wheels.hpp"
#include "jobs/launch.hpp"
#include "os/os.hpp"
#include "views/pick_racers.hpp"

namespace pelk {

namespace {

// What a launch takes from the state; copies, so the lock can go.
struct Snapshot {
  Project project;
  AgentTable agents;
  Capture capture;
  std::vector<Recipe> wheel;
  std::vector<std::string> racers;
};

constexpr std::size_t kAskNameChars = 36;

}  // namespace

Recipe ask_recipe(const std::string& text, const std::string& agent, bool screen, bool sandbox) {
  std::u32string chars = to_u32(text);
  Recipe r;
  r.name = "ask: " + (chars.size() <= kAskNameChars ? text : from_u32(std::u32string_view(chars).substr(0, kAskNameChars)));
  r.icon = "text.bubble";
  r.agent = agent;
  r.run = screen ? text + "\n\n" + kScreenshotSentence : text;
  if (sandbox) r.worktree = true;
  return r;
}

Recipe racer_recipe(const std::string& agent, const std::string& text) {
  return make_recipe("race · " + agent, "flag.checkered", agent, text);
}

Status launch_for_current_project(AppState& state, Recipe recipe, std::optional<std::string> ask) {
  std::optional<Snapshot> snap = with_inner(state, [](AppInner& in) -> std::optional<Snapshot> {
    if (!in.project) return std::nullopt;
    return Snapshot{*in.project, in.agent_table, in.capture, in.wheel_config.wheel, {}};
  });
  if (!snap) return fail(kPickProjectFirst);
  dismiss_wheel(*state.app);
  LaunchOptions options;
  options.recipes = std::move(snap->wheel);
  options.ask = std::move(ask);
  (void)launch_recipe(state, std::move(recipe), snap->project, snap->agents, snap->capture, std::move(options));
  return {};
}

Status launch_race(AppState& state, const std::string& text) {
  std::optional<Snapshot> snap = with_inner(state, [](AppInner& in) -> std::optional<Snapshot> {
    if (!in.project) return std::nullopt;
    Snapshot s;
    s.project = *in.project;
    s.racers = pick_racers(in.agent_table, in.wheel_config.race);
    s.agents = in.agent_table;
    s.capture = in.capture;
    return s;
  });
  if (!snap) return fail(kPickProjectFirstShort);
  dismiss_wheel(*state.app);
  Uuid race = os::new_uuid();
  for (const std::string& agent : snap->racers) {
    LaunchOptions options;
    options.isolate = true;
    options.race = race;
    (void)launch_recipe(state, racer_recipe(agent, text), snap->project, snap->agents, snap->capture,
                        std::move(options));
  }
  return {};
}

}  // namespace pelk
