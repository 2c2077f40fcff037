/*
 * Turns a recipe into a started job, refusing early at each step that can fail: the agent is
 * looked up, its program checked on the tool path, the run text's placeholders vetted, a worktree
 * given or made, and the prompt expanded. Each refusal goes through record_failed_job, which puts
 * a failed job at the front of the registry, emits the list and sends a "flopped" notice. On
 * success the Job is filled in, with its follow-up steps and, without a worktree, a base commit,
 * then handed to start_job. find_in walks the nested recipe tree for the name lookups.
 */
#include "jobs/launch.hpp"

#include <fmt/format.h>

#include <mutex>
#include <utility>

#include "base/text.hpp"
#include "jobs/git.hpp"
#include "jobs/job_events.hpp"
#include "jobs/placeholders.hpp"
#include "jobs/start_job.hpp"
#include "jobs/tool_path.hpp"
#include "jobs/worktree.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

// The cut is made before letters are replaced and dashes trimmed, so a slug can end up shorter
// than this.
constexpr std::size_t kSlugMax = 24;

// Depth first: a recipe's own name is tested before its children, and the children before the next
// sibling. The pointer points into `recipes` and lives as long as it does.
const Recipe* find_in(std::string_view name, const std::vector<Recipe>& recipes) {
  for (const Recipe& r : recipes) {
    if (ascii_iequals(r.name, name)) return &r;
    if (r.children)
      if (const Recipe* hit = find_in(name, *r.children)) return hit;
  }
  return nullptr;
}

}  // namespace

// The first call only checks that the folder is inside a repository. "git stash create" writes a
// commit of the uncommitted changes without touching the stash list; when it gives no value, HEAD
// is used.
std::optional<std::string> base_commit(const std::string& folder) {
  if (!git_output("rev-parse", "--show-toplevel", folder)) return std::nullopt;
  if (auto stash = git_output("stash", "create", folder)) return stash;
  return git_output("rev-parse", "HEAD", folder);
}

// Works on code points so that the white-space test covers Unicode spaces: "  claude -p" gives
// "claude", and an all-blank line gives "".
std::string first_word(std::string_view command) {
  std::u32string cps = to_u32(command);
  std::size_t i = 0;
  while (i < cps.size() && is_white_space(cps[i])) ++i;
  std::size_t j = i;
  while (j < cps.size() && !is_white_space(cps[j])) ++j;
  return from_u32(std::u32string_view(cps).substr(i, j - i));
}

bool is_installed(std::string_view command) {
  std::string word = first_word(command);
  // "eval" is a shell builtin, so no file for it can be found on the path.
  if (word.empty() || word == "eval") return true;
  return os::find_program(word, tool_path()).has_value();
}

std::optional<Recipe> find_recipe(std::string_view name, const std::vector<Recipe>& recipes) {
  if (const Recipe* hit = find_in(name, recipes)) return *hit;
  return std::nullopt;
}

// Steps keep the order of `then`. A name that is not found is skipped, so the list can come out
// shorter than `then`.
std::vector<Recipe> follow_up_steps(const Recipe& recipe, const std::vector<Recipe>& recipes) {
  std::vector<Recipe> steps;
  if (!recipe.then) return steps;
  for (const ChainStep& step : *recipe.then) {
    if (!step.is_named()) {
      steps.push_back(step.inline_recipe());
    } else if (const Recipe* hit = find_in(step.named(), recipes)) {
      steps.push_back(*hit);
    }
  }
  return steps;
}

// "Fix the README!" lower-cases to 15 code points, becomes "fix-the-readme-", and is trimmed to
// "fix-the-readme". Runs of dashes inside are kept: "a  b" gives "a--b".
std::string recipe_slug(std::string_view name) {
  std::u32string cps = to_u32(to_lower(name));
  if (cps.size() > kSlugMax) cps.resize(kSlugMax);
  for (char32_t& c : cps)
    if (!is_alphabetic(c) && !is_numeric(c)) c = U'-';
  std::size_t b = cps.find_first_not_of(U'-');
  if (b == std::u32string::npos) return "job";
  std::size_t e = cps.find_last_not_of(U'-');
  return from_u32(std::u32string_view(cps).substr(b, e - b + 1));
}

void record_failed_job(shell::App& app, JobRegistry& registry, const Recipe& recipe, const Project& project,
                       const std::string& message) {
  // The failed job gets an agent spec with an empty command, and the recipe's run text as its
  // prompt.
  Job job = new_job(recipe.name, recipe.agent.value_or("claude"), project, project.path, recipe.run.value_or(""),
                    AgentSpec{"", AgentMode::Background});
  job.status = JobStatus::Failed;
  job.output = message;
  job.last_step = message;
  job.ended = utc_now();
  // Newest first. The lock is held only for the insert, so emit_jobs runs after it is released.
  registry.with_jobs([&](JobTable& t) { t.jobs.push_front(std::move(job)); });
  emit_jobs(app, registry);
  notify_job_event(app, fmt::format("{} flopped", to_lower(recipe.name)), message);
}

std::optional<Uuid> launch_recipe(const JobHost& host, Recipe recipe, const Project& project, const AgentTable& agents,
                                  const Capture& capture, LaunchOptions options) {
  shell::App& app = *host.app;
  JobRegistry& registry = *host.jobs;

  std::string slug = recipe_slug(recipe.name);

  // The same default agent that record_failed_job uses.
  std::string agent_name = recipe.agent.value_or("claude");
  auto agent = agents.find(agent_name);
  if (agent == agents.end()) {
    record_failed_job(app, registry, recipe, project,
                      fmt::format("There's no agent called \"{}\". Add it under `agents:` in .pelk.yml or "
                                  "~/.pelk/agents.yml.",
                                  agent_name));
    return std::nullopt;
  }

  AgentSpec agent_spec = agent->second;
  // Checked before any worktree is made, so this refusal leaves nothing behind on disk.
  if (!is_installed(agent_spec.command)) {
    record_failed_job(app, registry, recipe, project,
                      fmt::format("`{}` isn't installed (or isn't on your PATH), so {} can't run this.",
                                  first_word(agent_spec.command), agent_name));
    return std::nullopt;
  }

  // A run text the shell could run a value of is refused before a worktree is
  // made or a value computed.
  if (Status checked = check_placeholders(recipe.run.value_or(""), agent_spec.command); !checked) {
    record_failed_job(app, registry, recipe, project, checked.error());
    return std::nullopt;
  }

  std::optional<Worktree> worktree;
  // A given worktree wins; otherwise `isolate` or the recipe's own flag makes a new one, named
  // from the slug.
  if (options.worktree) {
    worktree = std::move(options.worktree);
  } else if (options.isolate || recipe.worktree.value_or(false)) {
    Result<Worktree> made = create_worktree(project, slug);
    if (!made) {
      record_failed_job(app, registry, recipe, project, made.error());
      return std::nullopt;
    }
    worktree = std::move(*made);
  }

  std::string dir = worktree ? worktree->path : project.path;

  PlaceholderContext ctx;
  ctx.run = recipe.run.value_or("");
  ctx.agent_command = agent_spec.command;
  ctx.project = project;
  ctx.dir = dir;
  ctx.capture = capture;
  ctx.ask = std::move(options.ask);
  Result<std::string> prompt = expand_placeholders(app, ctx);
  if (!prompt) {
    record_failed_job(app, registry, recipe, project, prompt.error());
    return std::nullopt;
  }

  Job job = new_job(recipe.name, agent_name, project, dir, std::move(*prompt), std::move(agent_spec));
  job.worktree = std::move(worktree);
  job.race = options.race;
  job.agents = agents;
  job.capture = capture;
  // A list handed on by a follow-up step is used as it is; otherwise the recipe's `then` is
  // resolved against options.recipes.
  job.then = options.then ? std::move(*options.then) : follow_up_steps(recipe, options.recipes);
  // A worktree job has no base commit set here.
  if (!job.worktree) job.base = base_commit(project.path);

  // The id is kept before `job` is moved into start_job.
  Uuid id = job.id;
  start_job(host, std::move(job));
  return id;
}

std::optional<Uuid> launch_recipe(AppState& state, Recipe recipe, const Project& project, const AgentTable& agents,
                                  const Capture& capture, LaunchOptions options) {
  return launch_recipe(job_host(state), std::move(recipe), project, agents, capture, std::move(options));
}

}  // namespace pelk
