// The YAML readers of the two configuration files: a project's .pelk.yml
// (a PelkFile mapping, or a bare list of recipes) and the user's agents file
// (a map of agent name to AgentSpec). Each reads the whole text and returns a
// complete value or the first refusal; nothing partial.
#pragma once

#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "config/recipe.hpp"

namespace pelk {

Result<PelkFile> yaml_read_pelk_file(std::string_view text);
Result<std::vector<Recipe>> yaml_read_recipe_list(std::string_view text);
Result<AgentTable> yaml_read_agent_map(std::string_view text);

}  // namespace pelk
