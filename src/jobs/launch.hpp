// Launching a recipe as a job: the agent, the installed check, the worktree,
// the prompt, the follow-up steps and the base commit, then start_job. Every
// failure before the start is recorded as a failed job with its message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "config/project.hpp"
#include "config/recipe.hpp"
#include "jobs/job.hpp"
#include "state/app_state.hpp"
#include "state/capture.hpp"
#include "state/job_host.hpp"

namespace pelk {

struct LaunchOptions {
  std::vector<Recipe> recipes;       // where follow-up steps given by name are looked up
  std::optional<std::string> ask;    // the value of {ask}
  std::optional<Worktree> worktree;  // run in this worktree; no new one is made
  bool isolate = false;              // a new worktree even when the recipe asks for none
  std::optional<Uuid> race;
  // The job's follow-up list as it is, in place of resolving the recipe's own
  // `then`. A follow-up step hands its rest on this way, so the list is in
  // place before the step's process can end.
  std::optional<std::vector<Recipe>> then;
};

// The id of the new job once it has been given to start_job (which may have
// failed to start its process), or none when the launch failed before that; a
// failed job has then been recorded and announced. Blocks the calling thread
// for git, a screenshot and the process start; holds no lock, and must be
// called without `inner`.
std::optional<Uuid> launch_recipe(const JobHost& host, Recipe recipe, const Project& project, const AgentTable& agents,
                                  const Capture& capture, LaunchOptions options);
std::optional<Uuid> launch_recipe(AppState& state, Recipe recipe, const Project& project, const AgentTable& agents,
                                  const Capture& capture, LaunchOptions options);

// Whether the program an agent command line starts can be found: no first
// word, or exactly "eval", counts as installed; else the first word (ended by
// Unicode white space) is looked up on the tool path. A plain file-system
// test: safe under any lock.
bool is_installed(std::string_view command);

// The first word of a command line, ended by Unicode white space.
std::string first_word(std::string_view command);

// A copy of the first recipe of that name in the tree, its own name before its
// children, the children before the next sibling. Names match under ASCII case
// folding only.
std::optional<Recipe> find_recipe(std::string_view name, const std::vector<Recipe>& recipes);

// The recipe's follow-up steps: inline ones copied, named ones looked up in
// `recipes`; a name that is not found is dropped.
std::vector<Recipe> follow_up_steps(const Recipe& recipe, const std::vector<Recipe>& recipes);

// The name of a new worktree and its branch: the name lower-cased, its first
// 24 code points, every one that is not a letter or number as "-", "-" trimmed
// from both ends; "job" when nothing is left.
std::string recipe_slug(std::string_view name);

// The base commit of a job without a worktree: the uncommitted state of the
// checkout (a stash commit), else HEAD, else none (and none outside a
// repository).
std::optional<std::string> base_commit(const std::string& folder);

// Records a job that failed before it could start: output and last step are
// the message; then `jobs` and the "<name> flopped" notice with the message.
void record_failed_job(shell::App& app, JobRegistry& registry, const Recipe& recipe, const Project& project,
                       const std::string& message);

}  // namespace pelk
