// Which agents race when the user starts a race.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/recipe.hpp"

namespace pelk {

// The project file's race list when it names two or more agents (as written:
// no lookup, duplicates kept); else claude and codex when codex is in the
// agent table and its program is installed; else claude-opus and
// claude-sonnet. Looks on the tool path: a file-system test only.
std::vector<std::string> pick_racers(const AgentTable& agents, const std::optional<std::vector<std::string>>& race);

}  // namespace pelk
